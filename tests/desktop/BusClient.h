#pragma once
// The clients a desktop points at the player, for tests on a private session
// bus: dbus-send as a process of its own, and a second connection of the
// test's that calls and listens for PropertiesChanged as a sound menu would.
// Everything waits by running the test's event loop, so a player on the same
// thread answers.

#include "tests/support/ChildProcess.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// Runs the event loop until `done` answers true or `limit` has passed;
// answers what `done` last said.
template <class Done>
bool runEventsUntil(Done&& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    QTimer wake;  // what is awaited may come from outside Qt: look again every few ms
    wake.start(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs dbus-send on the session bus, to the player's object, while the event
// loop serves the call; the reply's text comes back in `out`.
testing_support::ChildResult sendToPlayer(const std::vector<std::string>& arguments);
// The same without --print-reply, as key bindings are often written: then
// dbus-send sends the request as a signal to the player and waits for nothing.
testing_support::ChildResult sendToPlayerWithoutReply(const std::vector<std::string>& arguments);
// Properties.Get through dbus-send: the reply's value, spaces collapsed.
std::string propertyText(const std::string& interface, const std::string& property);

// The test's second connection, and a method call from it answered while the
// event loop runs.
QDBusConnection clientConnection();
QDBusMessage callFromClient(const QDBusMessage& call);

// One PropertiesChanged as a listener sees it, in words a test can compare.
struct Heard {
    std::string interface;
    std::map<std::string, std::string> changed;  // name → value as text
    int invalidated = 0;
    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& heard);

// The player's PlaybackStatus changed to `value`; its title changed to `value`.
Heard statusHeard(const char* value);
Heard titleHeard(const std::string& value);

// Listens on the test's second connection, as a sound menu would: to
// PropertiesChanged and to Seeked.
class PropertiesListener : public QObject {
    Q_OBJECT

public:
    // True once the bus daemon has the listener's match rule.
    bool listen();
    // Waits until `count` signals have been heard. Signals from one sender
    // arrive in order, so one that should not have been sent before the last
    // awaited would show up among them.
    std::vector<Heard> hearUntil(std::size_t count);

    std::vector<Heard> heard;
    std::vector<qlonglong> seeked;  // each Seeked's position, in microseconds

private Q_SLOTS:
    void hear(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void hearSeeked(qlonglong position) { seeked.push_back(position); }
};
