/*
 * Talks to the player's object on the session bus and turns what comes back into plain text that
 * tests can compare. Requests by dbus-send go through runDbusSend, which runs the process to its
 * end; requests from Qt go through callFromClient, on the named connection that clientConnection
 * gives out. PropertiesListener subscribes on that same connection, and its hear slot builds a
 * Heard by way of textOf. Waiting runs the event loop, so slots may run in the middle of these
 * calls.
 */
#include "tests/desktop/BusClient.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>

#include <sstream>

using testing_support::ChildProcess;
using testing_support::ChildResult;

namespace {

const QString kPlayerBusName = QStringLiteral("org.mpris.MediaPlayer2.binaural_beats");
const QString kPlayerPath = QStringLiteral("/org/mpris/MediaPlayer2");
const std::string kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// Words separated by one space: dbus-send's indentation is layout, not value.
std::string collapsed(const std::string& text) {
    // Extraction skips newlines as well as spaces, so a reply of several lines becomes one; a run
    // of spaces inside a quoted value shrinks too.
    std::istringstream words(text);
    std::string word, result;
    while (words >> word) result += (result.empty() ? "" : " ") + word;
    return result;
}

std::string textOf(const QVariant& value) {
    // Qt hands over a nested map still marshalled, as a QDBusArgument, while a plain string or
    // number arrives as its own type.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return value.toString().toStdString();
    // Metadata: its entries in key order, the track id marked as an object path.
    std::string text;
    const auto map = qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        const QVariant& v = entry.value();
        // The prefix tells an object path from a string of the same letters, so a wrongly typed
        // track id fails a comparison.
        const std::string shown = v.metaType() == QMetaType::fromType<QDBusObjectPath>()
                                      ? "path:" + v.value<QDBusObjectPath>().path().toStdString()
                                      : v.toString().toStdString();
        text += (text.empty() ? "" : ",") + entry.key().toStdString() + ":" + shown;
    }
    return text;
}

}  // namespace

namespace {

ChildResult runDbusSend(std::vector<std::string> argv, const std::vector<std::string>& arguments) {
    // The order matters to dbus-send: its own options, then the object path, then the message name
    // with its typed arguments.
    argv.insert(argv.end(), {"--session", "--dest=" + kPlayerBusName.toStdString(), kPlayerPath.toStdString()});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess client(argv);
    // Its streams are read while it runs, so a long reply cannot stall it.
    runEventsUntil([&] { return client.endsWithin(std::chrono::milliseconds(1)); });
    return client.wait();
}

}  // namespace

ChildResult sendToPlayer(const std::vector<std::string>& arguments) {
    return runDbusSend({DBUS_SEND_PATH, "--print-reply"}, arguments);
}

ChildResult sendToPlayerWithoutReply(const std::vector<std::string>& arguments) {
    return runDbusSend({DBUS_SEND_PATH}, arguments);
}

std::string propertyText(const std::string& interface, const std::string& property) {
    const ChildResult reply =
        sendToPlayer({"org.freedesktop.DBus.Properties.Get", "string:" + interface, "string:" + property});
    // A failure comes back as text, so a comparison with the expected value fails and shows
    // dbus-send's own message.
    if (reply.exitCode != 0) return "failed: " + reply.err;
    // The first line names the reply's sender and serial; the value follows.
    return collapsed(reply.out.substr(reply.out.find('\n') + 1));
}

QDBusConnection clientConnection() {
    // Qt keeps connections by name: the first call opens this one, later calls get the same one
    // back. listen() needs that for its round trip.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test client"));
}

QDBusMessage callFromClient(const QDBusMessage& call) {
    // Not a blocking call: the service answers on this thread's event loop.
    QDBusPendingCall pending = clientConnection().asyncCall(call);
    // If the limit passes first, reply() is a message of type InvalidMessage, so callers check the
    // type.
    runEventsUntil([&] { return pending.isFinished(); });
    return pending.reply();
}

std::ostream& operator<<(std::ostream& out, const Heard& heard) {
    out << heard.interface << " {";
    for (const auto& [name, value] : heard.changed) out << ' ' << name << '=' << value;
    return out << " } invalidated " << heard.invalidated;
}

Heard statusHeard(const char* value) { return {kPlayerInterface, {{"PlaybackStatus", value}}, 0}; }

Heard titleHeard(const std::string& value) {
    // Must match textOf letter for letter: entries by key, joined by commas. A length in the
    // metadata would add an entry and break the equality.
    return {kPlayerInterface,
            {{"Metadata", "mpris:trackid:path:/org/mpris/MediaPlayer2/binaural_beats/current,xesam:title:" + value}},
            0};
}

bool PropertiesListener::listen() {
    QDBusConnection bus = clientConnection();
    // SLOT names the slots as text, which the compiler does not check: after a change to their
    // names or parameters, connect answers false at run time.
    const bool connected =
        bus.connect(kPlayerBusName, kPlayerPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("PropertiesChanged"), this, SLOT(hear(QString, QVariantMap, QStringList))) &&
        bus.connect(kPlayerBusName, kPlayerPath, QString::fromStdString(kPlayerInterface), QStringLiteral("Seeked"),
                    this, SLOT(hearSeeked(qlonglong)));
    // A round trip on the same connection: the daemon has the match rule
    // once it has answered.
    callFromClient(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                  QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    return connected;
}

std::vector<Heard> PropertiesListener::hearUntil(std::size_t count) {
    // May return more than `count`, or fewer once the limit has passed. Nothing is cleared, so
    // `count` includes what earlier calls returned.
    runEventsUntil([&] { return heard.size() >= count; });
    return heard;
}

void PropertiesListener::hear(const QString& interface, const QVariantMap& changed, const QStringList& invalidated) {
    // Invalidated properties are only counted; their names are dropped.
    Heard one{interface.toStdString(), {}, int(invalidated.size())};
    for (auto entry = changed.cbegin(); entry != changed.cend(); ++entry)
        one.changed[entry.key().toStdString()] = textOf(entry.value());
    heard.push_back(one);
}
