#pragma once
// The media player service on a private session bus, over controls that
// record what reaches them, with the clients a desktop would use: dbus-send
// as a process of its own, and a second connection of the test's.

#include "ChildProcess.h"
#include "MediaPlayerControls.h"
#include "MediaPlayerService.h"
#include "PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// What the window would do: play and stop change what playing() answers;
// every request is written down by name.
class RecordingControls final : public MediaPlayerControls {
public:
    void play() override { record("play"), isPlaying = true; }
    void stop() override { record("stop"), isPlaying = false; }
    bool playing() const override { return isPlaying; }
    void quit() override { record("quit"); }
    void raise() override { record("raise"); }

    std::vector<std::string> calls;
    bool isPlaying = false;

private:
    void record(const char* call) { calls.emplace_back(call); }
};

// One bus and one application for the whole process (a test environment
// starts them before the first test): Qt keeps its session connection until
// the process ends, so the bus must outlive every test.
class MprisTest : public ::testing::Test {
protected:
    void SetUp() override;

    RecordingControls controls;
    std::unique_ptr<MediaPlayerService> service = std::make_unique<MediaPlayerService>(controls);
};

// Runs dbus-send on the session bus, to the player's object, while the event
// loop serves the call; the reply's text comes back in `out`.
testing_support::ChildResult sendToPlayer(const std::vector<std::string>& arguments);
// Properties.Get through dbus-send: the reply's value, spaces collapsed.
std::string propertyText(const std::string& interface, const std::string& property);

// The test's second connection, and a method call from it answered while the
// event loop runs.
QDBusConnection clientConnection();
QDBusMessage callFromClient(const QDBusMessage& call);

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
