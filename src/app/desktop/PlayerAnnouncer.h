#pragma once
// The player's two changing properties as the bus reads them, and what the
// bus last heard of them: a change goes out as one PropertiesChanged signal,
// a call that changed nothing sends nothing.

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <optional>

class MediaPlayerControls;

namespace mpris {

QString playbackStatusOf(const MediaPlayerControls& controls);  // "Playing" or "Stopped"
QVariantMap metadataOf(const MediaPlayerControls& controls);    // a{sv}: the track id and title

class PlayerAnnouncer {
public:
    explicit PlayerAnnouncer(const MediaPlayerControls& controls) : controls_(controls) {}

    // From now on, changes go out on `bus`; what it reads now is what it has heard.
    void attach(const QDBusConnection& bus);
    void detach() { bus_.reset(); }

    // Sends what changed since the bus last heard; nothing if nothing did,
    // or while detached. Never waits.
    void announceChanges();

private:
    const MediaPlayerControls& controls_;
    std::optional<QDBusConnection> bus_;
    QString status_;
    QString title_;
};

}  // namespace mpris
