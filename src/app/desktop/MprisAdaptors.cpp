/*
 * Turns requests arriving on the bus into calls on the player's controls and answers property
 * reads from them. The adaptors keep no playback state, so each read reflects the controls at that
 * moment. Play, pause and stop act first and then let the announcer report changes; both ways of
 * seeking check their target and meet in one shared move.
 */
#include "app/desktop/MprisAdaptors.h"

#include "app/desktop/MediaPlayerControls.h"
#include "app/desktop/MprisNames.h"
#include "app/desktop/PlayerAnnouncer.h"

#include <cstdint>
#include <limits>
#include <optional>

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

// The controls know no title; it comes from the announcer, where the service's setTitle puts it.
QVariantMap PlayerAdaptor::metadata() const { return metadataOf(controls_, announcer_.title()); }

qlonglong PlayerAdaptor::position() const { return controls_.positionMicroseconds(); }

bool PlayerAdaptor::canSeek() const { return controls_.canSeek(); }

void PlayerAdaptor::Play() {
    controls_.play();
    afterRequest();
}

void PlayerAdaptor::Pause() {
    controls_.pause();
    afterRequest();
}

void PlayerAdaptor::Stop() {
    controls_.stop();
    afterRequest();
}

void PlayerAdaptor::PlayPause() {
    // A paused program is not playing, so this resumes it.
    if (controls_.playing())
        Pause();
    else
        Play();
}

// Before the start is the start; past the end is the end (there is no next
// track to go on to), and no offset overflows.
void PlayerAdaptor::Seek(qlonglong offset) {
    if (!controls_.canSeek()) return;
    constexpr qlonglong kFurthest = std::numeric_limits<qlonglong>::max();
    const qlonglong from = controls_.positionMicroseconds();
    // Both limits are tested before adding, so the sum cannot overflow for a place of zero or
    // more. From 5,000,000, an offset of -8,000,000 gives 0, and the largest offset gives
    // kFurthest, which the length then cuts down if there is one.
    const qlonglong to = offset < -from ? 0 : offset > kFurthest - from ? kFurthest : from + offset;
    const std::optional<std::int64_t> length = controls_.lengthMicroseconds();
    moveTo(length && to > *length ? qlonglong{*length} : to);
}

// Only for the current track, and only to a place inside it.
void PlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong to) {
    if (!controls_.canSeek() || track.path() != QLatin1String(kTrackId) || to < 0) return;
    const std::optional<std::int64_t> length = controls_.lengthMicroseconds();
    // A place exactly at the end is still accepted.
    if (length && to > *length) return;
    moveTo(to);
}

void PlayerAdaptor::moveTo(qlonglong microseconds) {
    // The controls move first, so that both announcements follow the change of place.
    controls_.seekTo(microseconds);
    announcer_.announceSeeked();
    afterRequest();
}

void PlayerAdaptor::OpenUri(const QString&) {}

void PlayerAdaptor::afterRequest() { announcer_.announceChanges(); }

}  // namespace mpris
