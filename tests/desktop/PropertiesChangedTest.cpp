// What a sound menu hears without asking: PropertiesChanged, sent when the
// status or the title has really changed and only then, with the new value.

#include "MprisFixture.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <ostream>

namespace {

// One PropertiesChanged as a listener sees it, in words a test can compare.
struct Heard {
    std::string interface;
    std::map<std::string, std::string> changed;  // name → value as text
    int invalidated = 0;
    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& heard) {
    out << heard.interface << " {";
    for (const auto& [name, value] : heard.changed) out << ' ' << name << '=' << value;
    return out << " } invalidated " << heard.invalidated;
}

std::string textOf(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return value.toString().toStdString();
    // Metadata: its entries in key order, the track id marked as an object path.
    std::string text;
    const auto map = qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        const QVariant& v = entry.value();
        const std::string shown = v.metaType() == QMetaType::fromType<QDBusObjectPath>()
                                      ? "path:" + v.value<QDBusObjectPath>().path().toStdString()
                                      : v.toString().toStdString();
        text += (text.empty() ? "" : ",") + entry.key().toStdString() + ":" + shown;
    }
    return text;
}

// Listens on the test's second connection, as a sound menu would.
class Listener : public QObject {
    Q_OBJECT

public:
    bool listen() {
        QDBusConnection bus = clientConnection();
        const bool connected = bus.connect(QStringLiteral("org.mpris.MediaPlayer2.binaural_beats"),
                                           QStringLiteral("/org/mpris/MediaPlayer2"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                           QStringLiteral("PropertiesChanged"), this,
                                           SLOT(hear(QString, QVariantMap, QStringList)));
        // A round trip on the same connection: the daemon has the match rule
        // once it has answered.
        callFromClient(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        return connected;
    }

    std::vector<Heard> heard;

private Q_SLOTS:
    void hear(const QString& interface, const QVariantMap& changed, const QStringList& invalidated) {
        Heard one{interface.toStdString(), {}, int(invalidated.size())};
        for (auto entry = changed.cbegin(); entry != changed.cend(); ++entry)
            one.changed[entry.key().toStdString()] = textOf(entry.value());
        heard.push_back(one);
    }
};

const std::string kPlayer = "org.mpris.MediaPlayer2.Player";

Heard status(const char* value) { return {kPlayer, {{"PlaybackStatus", value}}, 0}; }

Heard title(const std::string& value) {
    return {kPlayer,
            {{"Metadata", "mpris:trackid:path:/org/mpris/MediaPlayer2/binaural_beats/current,xesam:title:" + value}},
            0};
}

class PropertiesChanged : public MprisTest {
protected:
    void SetUp() override {
        MprisTest::SetUp();
        ASSERT_TRUE(service->start());
        ASSERT_TRUE(listener.listen());
    }

    // Waits until `count` signals have been heard. Signals from one sender
    // arrive in order, so one that should not have been sent before the last
    // awaited would show up among them.
    std::vector<Heard> hearUntil(std::size_t count) {
        runEventsUntil([&] { return listener.heard.size() >= count; });
        return listener.heard;
    }

    Listener listener;
};

}  // namespace

TEST_F(PropertiesChanged, AreSentForRealChangesOnlyWithTheNewValues) {
    service->playbackChanged();  // nothing changed yet
    service->setTitle("");       // the player's own name, as before
    controls.isPlaying = true;
    service->playbackChanged();
    service->playbackChanged();  // already heard
    service->setTitle("Deep sleep");
    service->setTitle("Deep sleep");  // the same again
    controls.isPlaying = false;
    service->setTitle("Theta drift");  // both changed: one signal says both
    service->setTitle("");
    const Heard both{kPlayer,
                     {{"PlaybackStatus", "Stopped"}, {"Metadata", title("Theta drift").changed.at("Metadata")}},
                     0};
    EXPECT_EQ(hearUntil(4),
              (std::vector<Heard>{status("Playing"), title("Deep sleep"), both, title("Binaural Beats")}));
}

// A client's request that changes the status is heard at once, before the
// window has said anything; the window's own report then adds nothing.
TEST_F(PropertiesChanged, FollowARequestThatChangesTheStatus) {
    ASSERT_EQ(sendToPlayer({"org.mpris.MediaPlayer2.Player.PlayPause"}).exitCode, 0);
    service->playbackChanged();
    ASSERT_EQ(sendToPlayer({"org.mpris.MediaPlayer2.Player.Pause"}).exitCode, 0);
    ASSERT_EQ(sendToPlayer({"org.mpris.MediaPlayer2.Player.Stop"}).exitCode, 0);  // already stopped
    service->setTitle("Marker");
    EXPECT_EQ(hearUntil(3), (std::vector<Heard>{status("Playing"), status("Stopped"), title("Marker")}));
}

#include "PropertiesChangedTest.moc"
