#include "app/desktop/MprisAdaptors.h"

#include "app/desktop/MediaPlayerControls.h"
#include "app/desktop/MprisNames.h"
#include "app/desktop/PlayerAnnouncer.h"

namespace mpris {

RootAdaptor::RootAdaptor(QObject* exported, MediaPlayerControls& controls)
    : QDBusAbstractAdaptor(exported), controls_(controls) {}

QString RootAdaptor::identity() const { return QString::fromLatin1(kPlayerName); }

QString RootAdaptor::desktopEntry() const { return QString::fromLatin1(kDesktopEntry); }

void RootAdaptor::Quit() { controls_.quit(); }

void RootAdaptor::Raise() { controls_.raise(); }

PlayerAdaptor::PlayerAdaptor(QObject* exported, MediaPlayerControls& controls, PlayerAnnouncer& announcer)
    : QDBusAbstractAdaptor(exported), controls_(controls), announcer_(announcer) {}

QString PlayerAdaptor::playbackStatus() const { return playbackStatusOf(controls_); }

QVariantMap PlayerAdaptor::metadata() const { return metadataOf(announcer_.title()); }

void PlayerAdaptor::Play() {
    controls_.play();
    afterRequest();
}

// The sound has no pause: pausing stops it.
void PlayerAdaptor::Pause() { Stop(); }

void PlayerAdaptor::Stop() {
    controls_.stop();
    afterRequest();
}

void PlayerAdaptor::PlayPause() {
    if (controls_.playing())
        Stop();
    else
        Play();
}

void PlayerAdaptor::Seek(qlonglong) {}

void PlayerAdaptor::SetPosition(const QDBusObjectPath&, qlonglong) {}

void PlayerAdaptor::OpenUri(const QString&) {}

void PlayerAdaptor::afterRequest() { announcer_.announceChanges(); }

}  // namespace mpris
