#include "app/desktop/SuspendInhibitor.h"

#include "app/desktop/SessionBusProbe.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QVariantMap>

#include <optional>
#include <string>

namespace {

const QString kApplication = QStringLiteral("binaural-beats");
const QString kReason = QStringLiteral("Playing a sound session");
constexpr uint kSuspend = 4;  // the same bit in the portal's flags and the session manager's

QDBusMessage methodCall(const char* service, const QString& path, const char* interface, const char* method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(service), path, QString::fromLatin1(interface),
                                          QString::fromLatin1(method));
}

QDBusMessage portalCall(const char* method) {
    return methodCall("org.freedesktop.portal.Desktop", QStringLiteral("/org/freedesktop/portal/desktop"),
                      "org.freedesktop.portal.Inhibit", method);
}

QDBusMessage sessionManagerCall(const char* method) {
    return methodCall("org.gnome.SessionManager", QStringLiteral("/org/gnome/SessionManager"),
                      "org.gnome.SessionManager", method);
}

QDBusMessage powerManagementCall(const char* method) {
    return methodCall("org.freedesktop.PowerManagement", QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                      "org.freedesktop.PowerManagement.Inhibit", method);
}

// The portal names its request after the caller and the token the caller
// chose, so the handle is known before the answer comes.
QString portalRequestPath(const QDBusConnection& bus, const QString& token) {
    const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
}

InhibitService nextAfter(InhibitService service) {
    switch (service) {
        case InhibitService::portal: return InhibitService::sessionManager;
        case InhibitService::sessionManager: return InhibitService::powerManagement;
        default: return InhibitService::none;
    }
}

// What a granting answer carries: the portal's request handle, the others' cookie.
const char* grantSignature(InhibitService service) { return service == InhibitService::portal ? "o" : "u"; }

// Qt's connection would wait without end on a bus that does not answer.
std::optional<QDBusConnection> answeringSessionBus() {
    if (QCoreApplication::instance() == nullptr) return std::nullopt;
    const std::optional<std::string> address = session_bus::address();
    if (!address || !session_bus::answers(*address, session_bus::kGreetingLimit)) return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    return bus;
}

}  // namespace

struct SuspendInhibitor::Impl {
    explicit Impl(std::chrono::milliseconds limit) : bus(answeringSessionBus()), callLimitMs(int(limit.count())) {}

    void ask(InhibitService service);
    void answered(InhibitService service, const QDBusMessage& reply);
    void release();
    void closePortalRequest() {
        bus->send(methodCall("org.freedesktop.portal.Desktop", portalRequest, "org.freedesktop.portal.Request", "Close"));
    }

    std::optional<QDBusConnection> bus;
    int callLimitMs;
    bool wanted = false;
    InhibitService asking = InhibitService::none;
    InhibitService holder = InhibitService::none;
    QString portalRequest;  // the portal's handle: held, or being asked for
    uint cookie = 0;        // the other services'
    unsigned requests = 0;  // for the portal's tokens
    QObject calls;          // the calls in flight, their answers dropped with it
};

void SuspendInhibitor::Impl::ask(InhibitService service) {
    QDBusMessage message;
    if (service == InhibitService::portal) {
        const QString token = QStringLiteral("binaural_beats_%1").arg(++requests);
        portalRequest = portalRequestPath(*bus, token);
        message = portalCall("Inhibit");
        message << QString() << kSuspend
                << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("reason"), kReason}};
    } else if (service == InhibitService::sessionManager) {
        message = sessionManagerCall("Inhibit");
        message << kApplication << uint(0) << kReason << kSuspend;
    } else {
        message = powerManagementCall("Inhibit");
        message << kApplication << kReason;
    }
    asking = service;
    auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(message, callLimitMs), &calls);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &calls,
                     [this, service](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         answered(service, call->reply());
                     });
}

void SuspendInhibitor::Impl::answered(InhibitService service, const QDBusMessage& reply) {
    asking = InhibitService::none;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String(grantSignature(service))) {
        // A portal slow to answer may grant it after all, under the handle it was given.
        const bool timedOut = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply");
        if (service == InhibitService::portal && timedOut) closePortalRequest();
        if (wanted && nextAfter(service) != InhibitService::none) ask(nextAfter(service));
        return;
    }
    holder = service;
    if (service == InhibitService::portal)
        portalRequest = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    else
        cookie = reply.arguments().constFirst().toUInt();
    if (!wanted) release();
}

// Sent without waiting: the inhibition is given up either way.
void SuspendInhibitor::Impl::release() {
    if (holder == InhibitService::portal) {
        closePortalRequest();
    } else if (holder == InhibitService::sessionManager) {
        bus->send(sessionManagerCall("Uninhibit") << cookie);
    } else if (holder == InhibitService::powerManagement) {
        bus->send(powerManagementCall("UnInhibit") << cookie);
    }
    holder = InhibitService::none;
}

SuspendInhibitor::SuspendInhibitor(std::chrono::milliseconds callLimit)
    : impl_(std::make_unique<Impl>(callLimit)) {}

SuspendInhibitor::~SuspendInhibitor() {
    if (impl_->holder != InhibitService::none)
        impl_->release();
    else if (impl_->asking == InhibitService::portal)
        impl_->closePortalRequest();
}

void SuspendInhibitor::setPlaying(bool playing) {
    Impl& impl = *impl_;
    // Asked once as the sound starts: told again while it plays, a desktop
    // that granted nothing is not asked again.
    const bool starting = playing && !impl.wanted;
    impl.wanted = playing;
    if (!impl.bus) return;
    if (starting && impl.holder == InhibitService::none && impl.asking == InhibitService::none)
        impl.ask(InhibitService::portal);
    else if (!playing && impl.holder != InhibitService::none)
        impl.release();
}

InhibitService SuspendInhibitor::holder() const { return impl_->holder; }

bool SuspendInhibitor::asking() const { return impl_->asking != InhibitService::none; }
