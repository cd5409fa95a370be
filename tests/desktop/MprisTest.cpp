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

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>

using testing_support::ChildResult;
using testing_support::RowName;
using testing_support::stderrOf;

namespace {

using Calls = std::vector<std::string>;

constexpr char kRoot[] = "org.mpris.MediaPlayer2";
constexpr char kPlayer[] = "org.mpris.MediaPlayer2.Player";

struct Request {
    const char* name;
    std::vector<std::string> call;  // method and typed arguments, as dbus-send takes them
    bool playingBefore;
    Calls reachingControls;
};

const Request requests[] = {
    {"Play", {"org.mpris.MediaPlayer2.Player.Play"}, false, {"play"}},
    {"Pause", {"org.mpris.MediaPlayer2.Player.Pause"}, true, {"pause"}},
    {"Stop", {"org.mpris.MediaPlayer2.Player.Stop"}, true, {"stop"}},
    {"PlayPauseWhileStoppedPlays", {"org.mpris.MediaPlayer2.Player.PlayPause"}, false, {"play"}},
    {"PlayPauseWhilePlayingPauses", {"org.mpris.MediaPlayer2.Player.PlayPause"}, true, {"pause"}},
    {"Quit", {"org.mpris.MediaPlayer2.Quit"}, true, {"quit"}},
    {"Raise", {"org.mpris.MediaPlayer2.Raise"}, false, {"raise"}},
    // Answered, so a client sees no error, and nothing else happens; without
    // a program there is nothing to move.
    {"Next", {"org.mpris.MediaPlayer2.Player.Next"}, true, {}},
    {"Previous", {"org.mpris.MediaPlayer2.Player.Previous"}, true, {}},
    {"SeekWithoutAProgram", {"org.mpris.MediaPlayer2.Player.Seek", "int64:5000000"}, true, {}},
    {"SetPositionWithoutAProgram",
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
    {"PlayPauseByDbusSend", Sender::dbusSend, "org.mpris.MediaPlayer2.Player.PlayPause", true, {"pause"}},
    {"PauseByDbusSend", Sender::dbusSend, "org.mpris.MediaPlayer2.Player.Pause", true, {"pause"}},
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

constexpr std::int64_t kSecond = 1000000;  // microseconds

// A move asked of a chosen program at 100 s, of 120 s or without an end.
struct Move {
    const char* name;
    std::vector<std::string> call;
    std::optional<std::int64_t> length;
    Calls reachingControls;
};

const char kSeek[] = "org.mpris.MediaPlayer2.Player.Seek";
const char kSetPosition[] = "org.mpris.MediaPlayer2.Player.SetPosition";
const char kCurrentTrack[] = "objpath:/org/mpris/MediaPlayer2/binaural_beats/current";

const Move moves[] = {
    {"SeekOn", {kSeek, "int64:5000000"}, 120 * kSecond, {"seek 105000000"}},
    {"SeekBack", {kSeek, "int64:-30000000"}, 120 * kSecond, {"seek 70000000"}},
    {"SeekBeforeTheStartIsTheStart", {kSeek, "int64:-300000000"}, 120 * kSecond, {"seek 0"}},
    {"SeekPastTheEndIsTheEnd", {kSeek, "int64:60000000"}, 120 * kSecond, {"seek 120000000"}},
    {"SeekWithoutAnEnd", {kSeek, "int64:60000000"}, std::nullopt, {"seek 160000000"}},
    {"SeekAsFarAsCanBe", {kSeek, "int64:9223372036854775807"}, std::nullopt, {"seek 9223372036854775807"}},
    {"SeekAsFarBackAsCanBe", {kSeek, "int64:-9223372036854775808"}, 120 * kSecond, {"seek 0"}},
    {"SetPosition", {kSetPosition, kCurrentTrack, "int64:30000000"}, 120 * kSecond, {"seek 30000000"}},
    {"SetPositionAtTheEnd", {kSetPosition, kCurrentTrack, "int64:120000000"}, 120 * kSecond, {"seek 120000000"}},
    {"SetPositionPastTheEndIsIgnored", {kSetPosition, kCurrentTrack, "int64:120000001"}, 120 * kSecond, {}},
    {"SetPositionBeforeTheStartIsIgnored", {kSetPosition, kCurrentTrack, "int64:-1"}, 120 * kSecond, {}},
    {"SetPositionOfAnotherTrackIsIgnored",
     {kSetPosition, "objpath:/org/mpris/MediaPlayer2/other", "int64:30000000"}, 120 * kSecond, {}},
};

void PrintTo(const Move& row, std::ostream* out) { *out << row.name; }

class MprisMove : public MprisTest, public ::testing::WithParamInterface<Move> {};

}  // namespace

// A move reaches the window within the program, and Seeked tells where the
// program went; one that is ignored tells nothing.
TEST_P(MprisMove, MovesTheProgramWithinItAndSaysWhere) {
    ASSERT_TRUE(service->start());
    PropertiesListener listener;
    ASSERT_TRUE(listener.listen());
    controls.program = true;
    controls.isPlaying = true;
    controls.position = 100 * kSecond;
    controls.length = GetParam().length;
    const ChildResult reply = sendToPlayer(GetParam().call);
    EXPECT_EQ(reply.exitCode, 0) << reply.err;
    EXPECT_EQ(controls.calls, GetParam().reachingControls);
    if (GetParam().reachingControls.empty()) {
        sendToPlayer({"org.mpris.MediaPlayer2.Player.Next"});  // a round trip after which a Seeked would be in
        EXPECT_TRUE(listener.seeked.empty());
    } else {
        EXPECT_TRUE(runEventsUntil([&] { return !listener.seeked.empty(); }));
        EXPECT_EQ(listener.seeked, std::vector<qlonglong>{controls.position});
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, MprisMove, ::testing::ValuesIn(moves), RowName());

// With a program chosen: the status reads Paused while its place is held,
// the position is its place, it can seek, and one with an end gives its
// length in the metadata.
TEST_F(MprisTest, AChosenProgramReadsAsPausedWithItsPlaceAndLength) {
    ASSERT_TRUE(service->start());
    controls.program = true;
    controls.isPaused = true;
    controls.position = 65 * kSecond;
    controls.length = 1800 * kSecond;
    EXPECT_EQ(propertyText(kPlayer, "PlaybackStatus"), R"(variant string "Paused")");
    EXPECT_EQ(propertyText(kPlayer, "Position"), "variant int64 65000000");
    EXPECT_EQ(propertyText(kPlayer, "CanSeek"), "variant boolean true");
    const std::string metadata = propertyText(kPlayer, "Metadata");
    EXPECT_NE(metadata.find(R"(dict entry( string "mpris:length" variant int64 1800000000 ))"), std::string::npos)
        << metadata;
    controls.length.reset();
    EXPECT_EQ(propertyText(kPlayer, "Metadata").find("mpris:length"), std::string::npos);
}

namespace {

struct Property {
    const char* name;
    const char* interface;
    const char* property;
    bool playing;
    std::string value;  // dbus-send's text of the value, spaces collapsed
};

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
