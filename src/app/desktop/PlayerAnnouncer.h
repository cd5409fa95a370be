#pragma once
// The player's changing properties as the bus reads them (the status, the
// metadata, whether it can seek), and what the bus last heard of them: a
// change goes out as one PropertiesChanged signal, a call that changed
// nothing sends nothing. The status and the program's length are the
// window's; the title is kept here, as the window last set it. Position is
// read when asked, as MPRIS has it; a jump is told by Seeked.

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

class MediaPlayerControls;

namespace mpris {

QString playbackStatusOf(const MediaPlayerControls& controls);  // "Playing", "Paused" or "Stopped"
// a{sv}: the track id and title, and mpris:length for a program with an end.
QVariantMap metadataOf(const MediaPlayerControls& controls, const QString& title);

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
    // The place jumped (not by playing on): Seeked with where it is now.
    void announceSeeked();

private:
    const MediaPlayerControls& controls_;
    QString title_;
    std::optional<QDBusConnection> bus_;
    QString heardStatus_;
    QVariantMap heardMetadata_;
    bool heardCanSeek_ = false;
};

}  // namespace mpris
