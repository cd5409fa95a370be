// The player as the desktop's clients see it: requests sent by dbus-send
// reach the window's controls, properties read as MPRIS names them with the
// types it gives them, and the bus name is held by one player at a time.

#include "tests/support/CapturedStderr.h"
#include "tests/desktop/MprisFixture.h"
#include "tests/support/RowName.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QStringList>
#include <QVariantMap>

#include <ostream>
#include <set>

using testing_support::ChildResult;
using testing_support::RowName;
using testing_support::stderrOf;

namespace {

using Calls = std::vector<std::string>;

struct Request {
    const char* name;
    std::vector<std::string> call;  // method and typed arguments, as dbus-send takes them
    bool playingBefore;
    Calls reachingControls;
};

const Request requests[] = {
    {"Play", {"org.mpris.MediaPlayer2.Player.Play"}, false, {"play"}},
    {"PauseStops", {"org.mpris.MediaPlayer2.Player.Pause"}, true, {"stop"}},
    {"Stop", {"org.mpris.MediaPlayer2.Player.Stop"}, true, {"stop"}},
    {"PlayPauseWhileStoppedPlays", {"org.mpris.MediaPlayer2.Player.PlayPause"}, false, {"play"}},
    {"PlayPauseWhilePlayingStops", {"org.mpris.MediaPlayer2.Player.PlayPause"}, true, {"stop"}},
    {"Quit", {"org.mpris.MediaPlayer2.Quit"}, true, {"quit"}},
    {"Raise", {"org.mpris.MediaPlayer2.Raise"}, false, {"raise"}},
    // Answered, so a client sees no error, and nothing else happens.
    {"Next", {"org.mpris.MediaPlayer2.Player.Next"}, true, {}},
    {"Previous", {"org.mpris.MediaPlayer2.Player.Previous"}, true, {}},
    {"Seek", {"org.mpris.MediaPlayer2.Player.Seek", "int64:5000000"}, true, {}},
    {"SetPosition",
     {"org.mpris.MediaPlayer2.Player.SetPosition", "objpath:/org/mpris/MediaPlayer2/binaural_beats/current",
      "int64:0"},
     true,
     {}},
    {"OpenUri", {"org.mpris.MediaPlayer2.Player.OpenUri", "string:file:///tmp/sound.flac"}, true, {}},
};

void PrintTo(const Request& row, std::ostream* out) { *out << row.name; }

class MprisRequest : public MprisTest, public ::testing::WithParamInterface<Request> {};

}  // namespace

TEST_P(MprisRequest, ReachesTheControlsAsTheirCall) {
    ASSERT_TRUE(service->start());
    controls.isPlaying = GetParam().playingBefore;
    const ChildResult reply = sendToPlayer(GetParam().call);
    EXPECT_EQ(reply.exitCode, 0) << reply.err;
    EXPECT_EQ(controls.calls, GetParam().reachingControls);
}

INSTANTIATE_TEST_SUITE_P(Methods, MprisRequest, ::testing::ValuesIn(requests), RowName());

namespace {

enum class Sender { dbusSend, qtSend };

// A request that waits for no reply: dbus-send without --print-reply, which
// key bindings use and which sends a signal to the player, and a call marked
// NO_REPLY_EXPECTED, as a client library sends one without a callback.
struct UnansweredRequest {
    const char* name;
    Sender sender;
    const char* method;  // on the player's object
    bool playingBefore;
    Calls reachingControls;
};

const UnansweredRequest unansweredRequests[] = {
    {"PlayByDbusSend", Sender::dbusSend, "org.mpris.MediaPlayer2.Player.Play", false, {"play"}},
    {"PlayPauseByDbusSend", Sender::dbusSend, "org.mpris.MediaPlayer2.Player.PlayPause", true, {"stop"}},
    {"PauseByDbusSend", Sender::dbusSend, "org.mpris.MediaPlayer2.Player.Pause", true, {"stop"}},
    {"RaiseByDbusSend", Sender::dbusSend, "org.mpris.MediaPlayer2.Raise", false, {"raise"}},
    {"QuitByDbusSend", Sender::dbusSend, "org.mpris.MediaPlayer2.Quit", true, {"quit"}},
    {"StopByQt", Sender::qtSend, "org.mpris.MediaPlayer2.Player.Stop", true, {"stop"}},
    {"PlayPauseByQt", Sender::qtSend, "org.mpris.MediaPlayer2.Player.PlayPause", false, {"play"}},
};

void PrintTo(const UnansweredRequest& row, std::ostream* out) { *out << row.name; }

void sendUnanswered(Sender sender, const std::string& method) {
    if (sender == Sender::dbusSend) {
        EXPECT_EQ(sendToPlayerWithoutReply({method}).exitCode, 0);
        return;
    }
    const auto dot = method.rfind('.');
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.mpris.MediaPlayer2.binaural_beats"), QStringLiteral("/org/mpris/MediaPlayer2"),
        QString::fromStdString(method.substr(0, dot)), QString::fromStdString(method.substr(dot + 1)));
    EXPECT_TRUE(clientConnection().send(call));  // Qt marks it NO_REPLY_EXPECTED
}

class MprisUnansweredRequest : public MprisTest, public ::testing::WithParamInterface<UnansweredRequest> {};

}  // namespace

TEST_P(MprisUnansweredRequest, ActsAsTheAnsweredOneDoes) {
    ASSERT_TRUE(service->start());
    controls.isPlaying = GetParam().playingBefore;
    sendUnanswered(GetParam().sender, GetParam().method);
    EXPECT_TRUE(runEventsUntil([&] { return !controls.calls.empty(); }));
    EXPECT_EQ(controls.calls, GetParam().reachingControls);
}

INSTANTIATE_TEST_SUITE_P(Methods, MprisUnansweredRequest, ::testing::ValuesIn(unansweredRequests), RowName());

namespace {

struct Property {
    const char* name;
    const char* interface;
    const char* property;
    bool playing;
    std::string value;  // dbus-send's text of the value, spaces collapsed
};

constexpr char kRoot[] = "org.mpris.MediaPlayer2";
constexpr char kPlayer[] = "org.mpris.MediaPlayer2.Player";

const Property properties[] = {
    {"Identity", kRoot, "Identity", false, R"(variant string "Binaural Beats")"},
    {"DesktopEntry", kRoot, "DesktopEntry", false, R"(variant string "binaural-beats")"},
    {"CanQuit", kRoot, "CanQuit", false, "variant boolean true"},
    {"CanRaise", kRoot, "CanRaise", false, "variant boolean true"},
    {"HasTrackList", kRoot, "HasTrackList", false, "variant boolean false"},
    {"SupportedUriSchemes", kRoot, "SupportedUriSchemes", false, "variant array [ ]"},
    {"SupportedMimeTypes", kRoot, "SupportedMimeTypes", false, "variant array [ ]"},
    {"Stopped", kPlayer, "PlaybackStatus", false, R"(variant string "Stopped")"},
    {"Playing", kPlayer, "PlaybackStatus", true, R"(variant string "Playing")"},
    {"Metadata", kPlayer, "Metadata", true,
     R"(variant array [ dict entry( string "mpris:trackid" variant object path )"
     R"("/org/mpris/MediaPlayer2/binaural_beats/current" ) dict entry( string "xesam:title" variant string )"
     R"("Binaural Beats" ) ])"},
    {"Rate", kPlayer, "Rate", false, "variant double 1"},
    {"MinimumRate", kPlayer, "MinimumRate", false, "variant double 1"},
    {"MaximumRate", kPlayer, "MaximumRate", false, "variant double 1"},
    {"Volume", kPlayer, "Volume", false, "variant double 1"},
    {"Position", kPlayer, "Position", true, "variant int64 0"},
    {"CanPlay", kPlayer, "CanPlay", false, "variant boolean true"},
    {"CanPause", kPlayer, "CanPause", false, "variant boolean true"},
    {"CanControl", kPlayer, "CanControl", false, "variant boolean true"},
    {"CanGoNext", kPlayer, "CanGoNext", false, "variant boolean false"},
    {"CanGoPrevious", kPlayer, "CanGoPrevious", false, "variant boolean false"},
    {"CanSeek", kPlayer, "CanSeek", false, "variant boolean false"},
};

void PrintTo(const Property& row, std::ostream* out) { *out << row.name; }

class MprisProperty : public MprisTest, public ::testing::WithParamInterface<Property> {};

}  // namespace

TEST_P(MprisProperty, ReadsAsItsTypeAndValue) {
    ASSERT_TRUE(service->start());
    controls.isPlaying = GetParam().playing;
    EXPECT_EQ(propertyText(GetParam().interface, GetParam().property), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Properties, MprisProperty, ::testing::ValuesIn(properties), RowName());

namespace {

std::string titleText(const std::string& title) {
    return R"(variant array [ dict entry( string "mpris:trackid" variant object path )"
           R"("/org/mpris/MediaPlayer2/binaural_beats/current" ) dict entry( string "xesam:title" variant string )"
           "\"" + title + "\" ) ]";
}

}  // namespace

// The title is the chosen program's name, any letters it has; an empty name
// gives the player's own back.
TEST_F(MprisTest, MetadataNamesTheProgramTheWindowSets) {
    ASSERT_TRUE(service->start());
    const std::string name = "Schlaf \u2013 \u0394 4 Hz";
    service->setTitle(name);
    EXPECT_EQ(propertyText(kPlayer, "Metadata"), titleText(name));
    service->setTitle("");
    EXPECT_EQ(propertyText(kPlayer, "Metadata"), titleText("Binaural Beats"));
}

namespace {

// The names GetAll answers with for one interface.
std::set<std::string> allPropertyNames(const char* interface) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.mpris.MediaPlayer2.binaural_beats"), QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << QString::fromLatin1(interface);
    const QDBusMessage reply = callFromClient(call);
    std::set<std::string> names;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return {"no answer"};
    const auto all = qdbus_cast<QVariantMap>(reply.arguments().constFirst().value<QDBusArgument>());
    for (const QString& name : all.keys()) names.insert(name.toStdString());
    return names;
}

}  // namespace

// What the table above reads one by one is all there is: no property missing
// from GetAll, none a client would not expect.
TEST_F(MprisTest, GetAllAnswersEveryPropertyOfEachInterface) {
    ASSERT_TRUE(service->start());
    EXPECT_EQ(allPropertyNames(kRoot), (std::set<std::string>{"CanQuit", "CanRaise", "DesktopEntry", "HasTrackList",
                                                               "Identity", "SupportedMimeTypes",
                                                               "SupportedUriSchemes"}));
    EXPECT_EQ(allPropertyNames(kPlayer),
              (std::set<std::string>{"CanControl", "CanGoNext", "CanGoPrevious", "CanPause", "CanPlay", "CanSeek",
                                     "MaximumRate", "Metadata", "MinimumRate", "PlaybackStatus", "Position", "Rate",
                                     "Volume"}));
}

// A second window on the same bus gets no media keys; once the first has
// gone, the name and the object are free again.
TEST_F(MprisTest, OnePlayerHoldsTheNameAtATime) {
    ASSERT_TRUE(service->start());
    RecordingControls otherControls;
    auto second = std::make_unique<MediaPlayerService>(otherControls);
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(second->start()); }), "");
    service.reset();
    EXPECT_TRUE(second->start());
    EXPECT_EQ(sendToPlayer({"org.mpris.MediaPlayer2.Raise"}).exitCode, 0);
    EXPECT_EQ(otherControls.calls, Calls{"raise"});
}

// Another process holds the name: start refuses without a word and leaves
// nothing behind on the bus.
TEST_F(MprisTest, ANameHeldElsewhereIsRefusedSilently) {
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
    ASSERT_TRUE(other.registerService(QStringLiteral("org.mpris.MediaPlayer2.binaural_beats")));
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(service->start()); }), "");
    EXPECT_EQ(QDBusConnection::sessionBus().objectRegisteredAt(QStringLiteral("/org/mpris/MediaPlayer2")), nullptr);
    EXPECT_EQ(other.interface()->serviceOwner(QStringLiteral("org.mpris.MediaPlayer2.binaural_beats")).value(),
              other.baseService());
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));  // the name goes with it
}
