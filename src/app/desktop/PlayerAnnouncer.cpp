/*
 * Turns the window's state into MPRIS property values and sends the bus those that differ from the
 * ones it last heard. attach takes the baseline, announceChanges compares with it and moves it
 * forward, and announceSeeked reports a jump without touching it. While there is no bus, both
 * announcements return at once.
 */
#include "app/desktop/PlayerAnnouncer.h"

#include "app/desktop/MediaPlayerControls.h"
#include "app/desktop/MprisNames.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace mpris {

QString playbackStatusOf(const MediaPlayerControls& controls) {
    if (controls.playing()) return QStringLiteral("Playing");
    return controls.paused() ? QStringLiteral("Paused") : QStringLiteral("Stopped");
}

QVariantMap metadataOf(const MediaPlayerControls& controls, const QString& title) {
    QVariantMap metadata{{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kTrackId))},
                         {QStringLiteral("xesam:title"), title}};
    // As qlonglong the length travels as a D-Bus int64. A program without an end gets no key at
    // all, not a zero.
    if (const std::optional<std::int64_t> length = controls.lengthMicroseconds())
        metadata.insert(QStringLiteral("mpris:length"), QVariant::fromValue(qlonglong{*length}));
    return metadata;
}

void PlayerAnnouncer::attach(const QDBusConnection& bus) {
    bus_ = bus;
    heardStatus_ = playbackStatusOf(controls_);
    heardMetadata_ = metadataOf(controls_, title_);
    heardCanSeek_ = controls_.canSeek();
}

// Each heard value is updated as its change is collected, so a second call sends nothing. A new
// title and a start of play noticed together make one signal with two entries.
void PlayerAnnouncer::announceChanges() {
    if (!bus_) return;
    QVariantMap changed;
    if (const QString status = playbackStatusOf(controls_); status != heardStatus_) {
        heardStatus_ = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    }
    if (const QVariantMap metadata = metadataOf(controls_, title_); metadata != heardMetadata_) {
        heardMetadata_ = metadata;
        changed.insert(QStringLiteral("Metadata"), metadata);
    }
    if (const bool canSeek = controls_.canSeek(); canSeek != heardCanSeek_) {
        heardCanSeek_ = canSeek;
        changed.insert(QStringLiteral("CanSeek"), canSeek);
    }
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The signal's three arguments: the interface, the new values, and the names of properties
    // changed without a value, empty here because each change carries its own.
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    bus_->send(signal);  // queued: send does not wait for the bus
}

void PlayerAnnouncer::announceSeeked() {
    if (!bus_) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QString::fromLatin1(kPlayerInterface), QStringLiteral("Seeked"));
    signal << qlonglong{controls_.positionMicroseconds()};
    bus_->send(signal);
}

}  // namespace mpris
