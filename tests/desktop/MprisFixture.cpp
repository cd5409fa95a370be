#include "MprisFixture.h"

#include <QDBusPendingCall>

#include <sstream>

using testing_support::ChildProcess;
using testing_support::ChildResult;
using testing_support::PrivateSessionBus;

namespace {

PrivateSessionBus* bus = nullptr;
QCoreApplication* application = nullptr;

class BusAndApplication final : public ::testing::Environment {
public:
    void SetUp() override {
        bus = new PrivateSessionBus;  // sets DBUS_SESSION_BUS_ADDRESS before Qt reads it
        application = new QCoreApplication(argc_, argv_);
    }
    void TearDown() override {
        delete application;
        delete bus;
    }

private:
    int argc_ = 1;
    char name_[16] = "desktop_tests";
    char* argv_[2] = {name_, nullptr};
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new BusAndApplication);

// Words separated by one space: dbus-send's indentation is layout, not value.
std::string collapsed(const std::string& text) {
    std::istringstream words(text);
    std::string word, result;
    while (words >> word) result += (result.empty() ? "" : " ") + word;
    return result;
}

}  // namespace

void MprisTest::SetUp() { ASSERT_TRUE(bus->ready()) << bus->problem(); }

ChildResult sendToPlayer(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {DBUS_SEND_PATH, "--session", "--print-reply",
                                     "--dest=org.mpris.MediaPlayer2.binaural_beats", "/org/mpris/MediaPlayer2"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess client(argv);
    // Its streams are read while it runs, so a long reply cannot stall it.
    runEventsUntil([&] { return client.endsWithin(std::chrono::milliseconds(1)); });
    return client.wait();
}

std::string propertyText(const std::string& interface, const std::string& property) {
    const ChildResult reply =
        sendToPlayer({"org.freedesktop.DBus.Properties.Get", "string:" + interface, "string:" + property});
    if (reply.exitCode != 0) return "failed: " + reply.err;
    // The first line names the reply's sender and serial; the value follows.
    return collapsed(reply.out.substr(reply.out.find('\n') + 1));
}

QDBusConnection clientConnection() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test client"));
}

QDBusMessage callFromClient(const QDBusMessage& call) {
    // Not a blocking call: the service answers on this thread's event loop.
    QDBusPendingCall pending = clientConnection().asyncCall(call);
    runEventsUntil([&] { return pending.isFinished(); });
    return pending.reply();
}
