#include "app/desktop/PlayerAnnouncer.h"

#include "app/desktop/MediaPlayerControls.h"
#include "app/desktop/MprisNames.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

namespace mpris {

QString playbackStatusOf(const MediaPlayerControls& controls) {
    // The sound has no pause: it plays or it is stopped.
    return controls.playing() ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QVariantMap metadataOf(const QString& title) {
    return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kTrackId))},
            {QStringLiteral("xesam:title"), title}};
}

void PlayerAnnouncer::attach(const QDBusConnection& bus) {
    bus_ = bus;
    heardStatus_ = playbackStatusOf(controls_);
    heardTitle_ = title_;
}

void PlayerAnnouncer::announceChanges() {
    if (!bus_) return;
    QVariantMap changed;
    if (const QString status = playbackStatusOf(controls_); status != heardStatus_) {
        heardStatus_ = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    }
    if (title_ != heardTitle_) {
        heardTitle_ = title_;
        changed.insert(QStringLiteral("Metadata"), metadataOf(title_));
    }
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    bus_->send(signal);  // queued: send does not wait for the bus
}

}  // namespace mpris
