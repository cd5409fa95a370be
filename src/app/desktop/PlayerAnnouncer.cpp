#include "PlayerAnnouncer.h"

#include "MediaPlayerControls.h"
#include "MprisNames.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

namespace mpris {

namespace {

QString titleOf(const MediaPlayerControls& controls) { return QString::fromStdString(controls.title()); }

}  // namespace

QString playbackStatusOf(const MediaPlayerControls& controls) {
    // The sound has no pause: it plays or it is stopped.
    return controls.playing() ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QVariantMap metadataOf(const MediaPlayerControls& controls) {
    return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kTrackId))},
            {QStringLiteral("xesam:title"), titleOf(controls)}};
}

void PlayerAnnouncer::attach(const QDBusConnection& bus) {
    bus_ = bus;
    status_ = playbackStatusOf(controls_);
    title_ = titleOf(controls_);
}

void PlayerAnnouncer::announceChanges() {
    if (!bus_) return;
    QVariantMap changed;
    if (const QString status = playbackStatusOf(controls_); status != status_) {
        status_ = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    }
    if (const QString title = titleOf(controls_); title != title_) {
        title_ = title;
        changed.insert(QStringLiteral("Metadata"), metadataOf(controls_));
    }
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    bus_->send(signal);  // queued: send does not wait for the bus
}

}  // namespace mpris
