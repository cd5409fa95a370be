#pragma once
// The two MPRIS interfaces on the player's object, as Qt D-Bus adaptors: each
// property and method by its bus name. Requests go to the window's controls;
// a value the window cannot change is a constant here.

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class MediaPlayerControls;

namespace mpris {

class PlayerAnnouncer;

// org.mpris.MediaPlayer2: who the player is, and raise and quit.
class RootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QStringList SupportedUriSchemes READ nothingOpens)
    Q_PROPERTY(QStringList SupportedMimeTypes READ nothingOpens)

public:
    RootAdaptor(QObject* exported, MediaPlayerControls& controls);

    QString identity() const;
    QString desktopEntry() const;
    bool yes() const { return true; }
    bool no() const { return false; }
    QStringList nothingOpens() const { return {}; }  // the player opens no files or addresses

public Q_SLOTS:
    void Quit();
    void Raise();

private:
    MediaPlayerControls& controls_;
};

// org.mpris.MediaPlayer2.Player: play, pause and stop, and what plays. One
// track at normal speed and full volume: the chosen program, whose place may
// be read and moved (Seek, SetPosition); nothing to skip or open. Rate and
// Volume are read-only, so a client's attempt to set them fails visibly
// rather than being ignored.
class PlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Rate READ unity)
    Q_PROPERTY(double MinimumRate READ unity)
    Q_PROPERTY(double MaximumRate READ unity)
    Q_PROPERTY(double Volume READ unity)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)  // a program pauses; other sound stops
    Q_PROPERTY(bool CanControl READ yes)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanSeek READ canSeek)

public:
    PlayerAdaptor(QObject* exported, MediaPlayerControls& controls, PlayerAnnouncer& announcer);

    QString playbackStatus() const;
    QVariantMap metadata() const;
    double unity() const { return 1.0; }
    qlonglong position() const;
    bool canSeek() const;
    bool yes() const { return true; }
    bool no() const { return false; }

public Q_SLOTS:
    void Play();
    void Pause();
    void Stop();
    void PlayPause();
    void Next() {}
    void Previous() {}
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
    void OpenUri(const QString& Uri);

Q_SIGNALS:
    void Seeked(qlonglong Position);  // sent by the announcer, which the window tells too

private:
    // A request may change the status: the bus hears of it at once, even
    // before the window reports it.
    void afterRequest();
    void moveTo(qlonglong microseconds);

    MediaPlayerControls& controls_;
    PlayerAnnouncer& announcer_;
};

}  // namespace mpris
