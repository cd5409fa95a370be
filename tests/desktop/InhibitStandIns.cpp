/*
 * Puts up to three imitation inhibit services on one bus connection and logs the calls they get.
 * The constructor exports a Sync object, then has offer() create, export and name each service
 * that is not absent. The service objects share one Impl by reference: the log, the connection and
 * the grants held back. A call to Inhibit is logged first, then grantNow decides whether the
 * slot's return value, an error or nothing yet goes back. Calls arrive through the event loop, so
 * a test has to run it, as syncWith does, before it reads heard().
 */
#include "tests/desktop/InhibitStandIns.h"

#include "tests/desktop/BusClient.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QObject>
#include <QVariantMap>

#include <string>

struct InhibitStandIns::Impl {
    QString connectionName;
    QDBusConnection bus{QString()};
    std::vector<std::string> heard;
    std::vector<QDBusMessage> kept;  // the silent ones' grants, not yet sent
    std::vector<std::unique_ptr<QObject>> objects;
    std::vector<QString> names;
    bool ready = true;

    // Answers a call as `behaviour` says; false when it is not to be granted now.
    bool grantNow(QDBusContext& context, StandIn behaviour, const QVariant& grant) {
        if (behaviour == StandIn::refuses) {
            // An error reply also makes Qt ignore the slot's return value, so the caller gets one
            // answer and not two.
            context.sendErrorReply(QDBusError::AccessDenied, QStringLiteral("refused"));
            return false;
        }
        if (behaviour == StandIn::silent) {
            // Has to be set before the slot returns, or Qt sends the return value as the reply.
            context.setDelayedReply(true);
            // The reply is made now because message() is the current call only while the slot
            // runs; it carries the caller and serial that answerKept needs later.
            kept.push_back(context.message().createReply(grant));
            return false;
        }
        return true;
    }
};

namespace {

// The quotes keep an empty argument visible in the log, as ''.
std::string quoted(const QString& text) { return "'" + text.toStdString() + "'"; }

// One inhibition given out by the portal. It stays exported after a Close, so a second Close would
// be logged as well.
class RequestStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    RequestStandIn(InhibitStandIns::Impl& log, int number) : log_(log), number_(number) {}

public Q_SLOTS:
    void Close() { log_.heard.push_back("portal Close request " + std::to_string(number_)); }

private:
    InhibitStandIns::Impl& log_;
    int number_;  // counted from 1 in the order the portal made them
};

// The request a portal makes is there, under the caller's name and token,
// before the portal answers; a Close reaches it at that path only.
class PortalStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    PortalStandIn(InhibitStandIns::Impl& log, StandIn behaviour) : log_(log), behaviour_(behaviour) {}

public Q_SLOTS:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options) {
        log_.heard.push_back("portal Inhibit(" + quoted(window) + ", " + std::to_string(flags) + ", reason " +
                             quoted(options.value(QStringLiteral("reason")).toString()) + ")");
        // The caller can work out this path beforehand. From :1.42 with the token t1, the colon
        // goes and the dot becomes an underscore: /org/freedesktop/portal/desktop/request/1_42/t1.
        const QString sender = message().service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QDBusObjectPath request(QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender +
                                      QLatin1Char('/') + options.value(QStringLiteral("handle_token")).toString());
        // A silent portal makes its request too, so a caller can close it while the grant is still
        // held back. A refused call makes none and uses up no number.
        if (behaviour_ != StandIn::refuses) {
            log_.objects.push_back(std::make_unique<RequestStandIn>(log_, ++requests_));
            log_.bus.registerObject(request.path(), log_.objects.back().get(), QDBusConnection::ExportAllSlots);
        }
        log_.grantNow(*this, behaviour_, QVariant::fromValue(request));
        return request;
    }

private:
    InhibitStandIns::Impl& log_;
    StandIn behaviour_;
    int requests_ = 0;
};

class SessionManagerStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

public:
    SessionManagerStandIn(InhibitStandIns::Impl& log, StandIn behaviour) : log_(log), behaviour_(behaviour) {}

public Q_SLOTS:
    // Qt finds the slot by name and argument types, so these parameters are the D-Bus signature:
    // string, uint32, string, uint32.
    uint Inhibit(const QString& application, uint toplevel, const QString& reason, uint flags) {
        log_.heard.push_back("session manager Inhibit(" + quoted(application) + ", " + std::to_string(toplevel) +
                             ", " + quoted(reason) + ", " + std::to_string(flags) + ")");
        // The answer is not needed here: after a refusal or a delay Qt drops the value returned
        // below. The cookie's unsigned type matters, since a kept reply takes its D-Bus type from
        // the QVariant.
        log_.grantNow(*this, behaviour_, kSessionManagerCookie);
        return kSessionManagerCookie;
    }
    // The cookie is logged unchecked, so a wrong one shows up when the test compares; the one
    // granted reads "session manager Uninhibit(7)".
    void Uninhibit(uint cookie) { log_.heard.push_back("session manager Uninhibit(" + std::to_string(cookie) + ")"); }

private:
    InhibitStandIns::Impl& log_;
    StandIn behaviour_;
};

class PowerManagementStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PowerManagement.Inhibit")

public:
    PowerManagementStandIn(InhibitStandIns::Impl& log, StandIn behaviour) : log_(log), behaviour_(behaviour) {}

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason) {
        log_.heard.push_back("power management Inhibit(" + quoted(application) + ", " + quoted(reason) + ")");
        log_.grantNow(*this, behaviour_, kPowerManagementCookie);
        return kPowerManagementCookie;
    }
    // Spelled with a capital I, unlike the session manager's Uninhibit: the slot's name is the
    // method name on the bus.
    void UnInhibit(uint cookie) { log_.heard.push_back("power management UnInhibit(" + std::to_string(cookie) + ")"); }

private:
    InhibitStandIns::Impl& log_;
    StandIn behaviour_;
};

// Answers at once: by its answer, every call sent to the stand-ins before it
// has been handled.
class SyncPoint : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.binaural.StandIns")

public Q_SLOTS:
    void Sync() {}
};

template <class Service>
void offer(InhibitStandIns::Impl& impl, StandIn behaviour, const char* name, const char* path) {
    if (behaviour == StandIn::absent) return;
    impl.objects.push_back(std::make_unique<Service>(impl, behaviour));
    // The object is exported before the name is taken, so a client that sees the name finds the
    // object behind it. After one failure ready stays false and later registrations are skipped.
    impl.ready = impl.ready && impl.bus.registerObject(QString::fromLatin1(path), impl.objects.back().get(),
                                                       QDBusConnection::ExportAllSlots);
    impl.ready = impl.ready && impl.bus.registerService(QString::fromLatin1(name));
    impl.names.push_back(QString::fromLatin1(name));
}

}  // namespace

InhibitStandIns::InhibitStandIns(const StandInDesktop& desktop) : impl_(std::make_unique<Impl>()) {
    static int made = 0;
    // Each instance needs a name of its own, since connectToBus returns the existing connection
    // for a name already in use.
    impl_->connectionName = QStringLiteral("inhibit stand-ins %1").arg(++made);
    impl_->bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, impl_->connectionName);
    impl_->ready = impl_->bus.isConnected();
    // Made apart from offer() because it has no behaviour and takes no bus name; syncWith reaches
    // it by the connection's unique name.
    impl_->objects.push_back(std::make_unique<SyncPoint>());
    impl_->ready = impl_->ready && impl_->bus.registerObject(QStringLiteral("/org/binaural/StandIns"),
                                                             impl_->objects.back().get(),
                                                             QDBusConnection::ExportAllSlots);
    offer<PortalStandIn>(*impl_, desktop.portal, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop");
    offer<SessionManagerStandIn>(*impl_, desktop.sessionManager, "org.gnome.SessionManager",
                                 "/org/gnome/SessionManager");
    offer<PowerManagementStandIn>(*impl_, desktop.powerManagement, "org.freedesktop.PowerManagement",
                                  "/org/freedesktop/PowerManagement/Inhibit");
}

InhibitStandIns::~InhibitStandIns() {
    for (const QString& name : impl_->names) impl_->bus.unregisterService(name);
    // Our own handle goes first: Qt closes a connection only when the last QDBusConnection
    // referring to it is gone.
    impl_->bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(impl_->connectionName);
}

bool InhibitStandIns::ready() const { return impl_->ready; }

const std::vector<std::string>& InhibitStandIns::heard() const { return impl_->heard; }

void InhibitStandIns::answerKept() {
    for (const QDBusMessage& grant : impl_->kept) impl_->bus.send(grant);
    // Without this, a second answerKept would send the same replies again.
    impl_->kept.clear();
}

bool InhibitStandIns::syncWith(const QDBusConnection& from) {
    // The bus keeps the order of messages between two connections, so Sync arrives after whatever
    // `from` sent earlier. It is answered even while grants are held back.
    QDBusPendingCall sync = from.asyncCall(QDBusMessage::createMethodCall(
        impl_->bus.baseService(), QStringLiteral("/org/binaural/StandIns"), QStringLiteral("org.binaural.StandIns"),
        QStringLiteral("Sync")));
    // False when the limit passes or an error comes back instead of a reply.
    return runEventsUntil([&] { return sync.isFinished(); }) && sync.reply().type() == QDBusMessage::ReplyMessage;
}

#include "InhibitStandIns.moc"
