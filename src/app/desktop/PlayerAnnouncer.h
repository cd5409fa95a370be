#pragma once
// The player's two changing properties as the bus reads them, and what the
// bus last heard of them: a change goes out as one PropertiesChanged signal,
// a call that changed nothing sends nothing. The status is the window's; the
// title is kept here, as the window last set it.

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

class MediaPlayerControls;

namespace mpris {

QString playbackStatusOf(const MediaPlayerControls& controls);  // "Playing" or "Stopped"
QVariantMap metadataOf(const QString& title);                   // a{sv}: the track id and title

class PlayerAnnouncer {
public:
    PlayerAnnouncer(const MediaPlayerControls& controls, QString title)
        : controls_(controls), title_(std::move(title)) {}

    // From now on, changes go out on `bus`; what it reads now is what it has heard.
    void attach(const QDBusConnection& bus);
    void detach() { bus_.reset(); }

    const QString& title() const { return title_; }
    void setTitle(QString title) { title_ = std::move(title); }

    // Sends what changed since the bus last heard; nothing if nothing did,
    // or while detached. Never waits.
    void announceChanges();

private:
    const MediaPlayerControls& controls_;
    QString title_;
    std::optional<QDBusConnection> bus_;
    QString heardStatus_;
    QString heardTitle_;
};

}  // namespace mpris
