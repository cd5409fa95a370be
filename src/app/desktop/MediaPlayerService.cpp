#include "app/desktop/MediaPlayerService.h"

#include "app/desktop/MediaPlayerControls.h"
#include "app/desktop/MprisAdaptors.h"
#include "app/desktop/MprisNames.h"
#include "app/desktop/PlayerAnnouncer.h"
#include "app/desktop/SessionBusProbe.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <optional>
#include <string>
#include <string_view>

namespace {

// The bus daemon answers a name request at once; the bound only keeps a
// daemon that has stopped answering from holding the window's start.
constexpr int kNameRequestTimeoutMs = 1000;
constexpr uint kDoNotQueue = 4;     // DBUS_NAME_FLAG_DO_NOT_QUEUE: fail rather than wait for the name
constexpr uint kPrimaryOwner = 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER

QDBusMessage busDaemonCall(const char* method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
}

// True if this connection now holds the name alone; a name held elsewhere,
// or already held by this connection for another service, is a refusal.
bool ownName(QDBusConnection& bus) {
    QDBusMessage request = busDaemonCall("RequestName");
    request << QString::fromLatin1(mpris::kBusName) << kDoNotQueue;
    const QDBusMessage reply = bus.call(request, QDBus::Block, kNameRequestTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
           reply.arguments().constFirst().toUInt() == kPrimaryOwner;
}

// dbus-send without --print-reply sends a signal, not a call, unless told
// --type=method_call; key bindings are commonly written so. The requests
// without arguments are taken in that form too, so such a binding works.
struct SignalledRequest {
    const char* interface;
    const char* member;
    const char* slot;  // the adaptor's, as SLOT() names it
};

QObject* adaptorFor(const SignalledRequest& request, QObject* root, QObject* player) {
    return std::string_view(request.interface) == mpris::kPlayerInterface ? player : root;
}

void takeSignalledRequests(QDBusConnection& bus, QObject* root, QObject* player, bool take) {
    // Here, not at namespace scope: SLOT() records where it is used, at run time.
    const SignalledRequest requests[] = {
        {mpris::kPlayerInterface, "Play", SLOT(Play())},
        {mpris::kPlayerInterface, "Pause", SLOT(Pause())},
        {mpris::kPlayerInterface, "Stop", SLOT(Stop())},
        {mpris::kPlayerInterface, "PlayPause", SLOT(PlayPause())},
        {mpris::kRootInterface, "Raise", SLOT(Raise())},
        {mpris::kRootInterface, "Quit", SLOT(Quit())},
    };
    const QString path = QString::fromLatin1(mpris::kObjectPath);
    for (const SignalledRequest& request : requests) {
        const QString interface = QString::fromLatin1(request.interface);
        const QString member = QString::fromLatin1(request.member);
        QObject* adaptor = adaptorFor(request, root, player);
        if (take)
            bus.connect(QString(), path, interface, member, adaptor, request.slot);
        else
            bus.disconnect(QString(), path, interface, member, adaptor, request.slot);
    }
}

void releaseName(QDBusConnection& bus) {
    QDBusMessage release = busDaemonCall("ReleaseName");
    release << QString::fromLatin1(mpris::kBusName);
    bus.send(release);  // no wait for the answer: the name is gone either way
}

}  // namespace

struct MediaPlayerService::Impl {
    explicit Impl(MediaPlayerControls& controls)
        : announcer(controls, QString::fromLatin1(mpris::kPlayerName)),
          root(new mpris::RootAdaptor(&exported, controls)),  // owned by `exported`
          player(new mpris::PlayerAdaptor(&exported, controls, announcer)) {}

    // Declared before the object, so the adaptors go first.
    mpris::PlayerAnnouncer announcer;
    QObject exported;
    mpris::RootAdaptor* root;
    mpris::PlayerAdaptor* player;
    std::optional<QDBusConnection> bus;  // set while the service is on the bus
};

MediaPlayerService::MediaPlayerService(MediaPlayerControls& controls) : impl_(std::make_unique<Impl>(controls)) {}

MediaPlayerService::~MediaPlayerService() {
    if (!impl_->bus) return;
    impl_->announcer.detach();
    takeSignalledRequests(*impl_->bus, impl_->root, impl_->player, false);
    impl_->bus->unregisterObject(QString::fromLatin1(mpris::kObjectPath));
    releaseName(*impl_->bus);
}

bool MediaPlayerService::start() {
    if (impl_->bus) return true;
    // Without an application, Qt would warn that the connection came first.
    if (QCoreApplication::instance() == nullptr) return false;
    // Qt's connection would wait without end on a bus that does not answer.
    const std::optional<std::string> address = session_bus::address();
    if (!address || !session_bus::answers(*address, session_bus::kGreetingLimit)) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The object is there before the name, so a client that sees the name
    // appear finds the interfaces behind it.
    const QString path = QString::fromLatin1(mpris::kObjectPath);
    if (!bus.registerObject(path, &impl_->exported, QDBusConnection::ExportAdaptors)) return false;
    if (!ownName(bus)) {
        bus.unregisterObject(path);
        return false;
    }
    takeSignalledRequests(bus, impl_->root, impl_->player, true);
    impl_->bus = bus;
    impl_->announcer.attach(bus);
    return true;
}

void MediaPlayerService::playbackChanged() { impl_->announcer.announceChanges(); }

void MediaPlayerService::positionMoved() { impl_->announcer.announceSeeked(); }

void MediaPlayerService::setTitle(const std::string& title) {
    impl_->announcer.setTitle(title.empty() ? QString::fromLatin1(mpris::kPlayerName) : QString::fromStdString(title));
    impl_->announcer.announceChanges();
}
