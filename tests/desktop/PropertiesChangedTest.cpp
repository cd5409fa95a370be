// What a sound menu hears without asking: PropertiesChanged, sent when the
// status, the metadata or CanSeek has really changed and only then, with the
// new value.

#include "tests/desktop/MprisFixture.h"

namespace {

class PropertiesChanged : public MprisTest {
protected:
    void SetUp() override {
        MprisTest::SetUp();
        ASSERT_TRUE(service->start());
        ASSERT_TRUE(listener.listen());
    }

    std::vector<Heard> hearUntil(std::size_t count) { return listener.hearUntil(count); }

    PropertiesListener listener;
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
    const Heard both{"org.mpris.MediaPlayer2.Player",
                     {{"PlaybackStatus", "Stopped"}, {"Metadata", titleHeard("Theta drift").changed.at("Metadata")}},
                     0};
    EXPECT_EQ(hearUntil(4), (std::vector<Heard>{statusHeard("Playing"), titleHeard("Deep sleep"), both,
                                                titleHeard("Binaural Beats")}));
}

// A client's request that changes the status is heard at once, before the
// window has said anything; the window's own report then adds nothing.
TEST_F(PropertiesChanged, FollowARequestThatChangesTheStatus) {
    ASSERT_EQ(sendToPlayer({"org.mpris.MediaPlayer2.Player.PlayPause"}).exitCode, 0);
    service->playbackChanged();
    ASSERT_EQ(sendToPlayer({"org.mpris.MediaPlayer2.Player.Pause"}).exitCode, 0);
    ASSERT_EQ(sendToPlayer({"org.mpris.MediaPlayer2.Player.Stop"}).exitCode, 0);  // already stopped
    service->setTitle("Marker");
    EXPECT_EQ(hearUntil(3),
              (std::vector<Heard>{statusHeard("Playing"), statusHeard("Stopped"), titleHeard("Marker")}));
}

// A program chosen: CanSeek and the metadata with its length change in one
// signal; a pause reads as Paused; None takes both back.
TEST_F(PropertiesChanged, FollowAProgramChosenAndPaused) {
    controls.program = true;
    controls.length = 120000000;
    service->setTitle("Focus");
    controls.isPlaying = true;
    service->playbackChanged();
    ASSERT_EQ(sendToPlayer({"org.mpris.MediaPlayer2.Player.Pause"}).exitCode, 0);
    controls.program = false;
    controls.length.reset();
    controls.isPaused = false;
    service->setTitle("");
    const Heard chosen{"org.mpris.MediaPlayer2.Player",
                       {{"CanSeek", "true"},
                        {"Metadata", "mpris:length:120000000,mpris:trackid:path:/org/mpris/MediaPlayer2/binaural_beats/"
                                     "current,xesam:title:Focus"}},
                       0};
    const Heard none{"org.mpris.MediaPlayer2.Player",
                     {{"CanSeek", "false"},
                      {"PlaybackStatus", "Stopped"},
                      {"Metadata", titleHeard("Binaural Beats").changed.at("Metadata")}},
                     0};
    EXPECT_EQ(hearUntil(4), (std::vector<Heard>{chosen, statusHeard("Playing"), statusHeard("Paused"), none}));
}
