// The suspend inhibition on a private session bus, asked of stand-ins for
// the desktop's services: the first that grants it holds it, with the right
// arguments, and it is released at stop or when the inhibitor goes; a
// service absent, refusing or never answering passes the request on, and
// with none granting nothing is held and nothing printed.

#include "tests/desktop/BusClient.h"
#include "tests/desktop/InhibitStandIns.h"
#include "tests/desktop/PrivateSessionBus.h"
#include "tests/support/CapturedStderr.h"
#include "tests/support/RowName.h"
#include "app/desktop/SuspendInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;
using testing_support::stderrOf;

namespace {

// One bus and one application for the whole process, the bus first: Qt
// keeps its session connection until the process ends.
testing_support::PrivateSessionBus* bus = nullptr;

class BusAndApplication final : public ::testing::Environment {
public:
    void SetUp() override {
        bus = new testing_support::PrivateSessionBus;
        application_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
    void TearDown() override {
        application_.reset();
        delete bus;
    }

private:
    int argc_ = 1;
    char name_[24] = "desktop_inhibit_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> application_;
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new BusAndApplication);

// Long enough for a stand-in that answers, short enough for one that never does.
constexpr auto kTestCallLimit = 1s;

const std::string kPortalInhibit = "portal Inhibit('', 4, reason 'Playing a sound session')";
const std::string kSessionManagerInhibit =
    "session manager Inhibit('binaural-beats', 0, 'Playing a sound session', 4)";
const std::string kPowerManagementInhibit = "power management Inhibit('binaural-beats', 'Playing a sound session')";
const std::string kSessionManagerRelease = "session manager Uninhibit(7)";
const std::string kPowerManagementRelease = "power management UnInhibit(9)";

// The portal's first request, and its next.
const std::string kPortalRelease = "portal Close request 1";
const std::string kPortalNextRelease = "portal Close request 2";

struct Desktop {
    const char* name;
    StandInDesktop services;
    InhibitService holder;
    std::vector<std::string> askedAtPlay;
    std::vector<std::string> heardAtRelease;  // after those
};

const std::vector<Desktop>& desktops() {
    using enum StandIn;
    static const std::vector<Desktop> rows = {
        {"AllThreePortalHolds", {grants, grants, grants}, InhibitService::portal, {kPortalInhibit}, {kPortalRelease}},
        {"NoPortalSessionManagerHolds",
         {absent, grants, grants},
         InhibitService::sessionManager,
         {kSessionManagerInhibit},
         {kSessionManagerRelease}},
        {"PowerManagementAlone",
         {absent, absent, grants},
         InhibitService::powerManagement,
         {kPowerManagementInhibit},
         {kPowerManagementRelease}},
        {"RefusalsPassItOn",
         {refuses, refuses, grants},
         InhibitService::powerManagement,
         {kPortalInhibit, kSessionManagerInhibit, kPowerManagementInhibit},
         {kPowerManagementRelease}},
        // Its request may still be granted after the limit: closed at once.
        {"SilentPortalPassesItOnAndIsClosed",
         {silent, grants, absent},
         InhibitService::sessionManager,
         {kPortalInhibit, kPortalRelease, kSessionManagerInhibit},
         {kSessionManagerRelease}},
        {"NoneThere", {absent, absent, absent}, InhibitService::none, {}, {}},
        {"NoneAnswers",
         {silent, silent, silent},
         InhibitService::none,
         {kPortalInhibit, kPortalRelease, kSessionManagerInhibit, kPowerManagementInhibit},
         {}},
    };
    return rows;
}

void PrintTo(const Desktop& row, std::ostream* out) { *out << row.name; }

enum class Release { stop, destroy };

using Case = std::tuple<Desktop, Release>;

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == Release::stop ? "Stop" : "Destroy");
}

class SuspendInhibitorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus->ready()) << bus->problem(); }

    // Every call the inhibitor sent so far has been heard by the stand-ins.
    static void sync(InhibitStandIns& standIns) {
        ASSERT_TRUE(standIns.syncWith(QDBusConnection::sessionBus()));
    }
};

class AskedInOrder : public SuspendInhibitorTest, public ::testing::WithParamInterface<Case> {};

}  // namespace

TEST_P(AskedInOrder, TheFirstThatGrantsHoldsUntilTheSoundStops) {
    // Not a structured binding: clang 14 lets no lambda capture one.
    const Desktop& desktop = std::get<0>(GetParam());
    const Release release = std::get<1>(GetParam());
    InhibitStandIns standIns(desktop.services);
    ASSERT_TRUE(standIns.ready());
    const std::string printed = stderrOf([&] {
        auto inhibitor = std::make_unique<SuspendInhibitor>(kTestCallLimit);
        inhibitor->setPlaying(true);
        ASSERT_TRUE(runEventsUntil([&] { return !inhibitor->asking(); }));
        EXPECT_EQ(inhibitor->holder(), desktop.holder);
        sync(standIns);
        EXPECT_EQ(standIns.heard(), desktop.askedAtPlay);

        inhibitor->setPlaying(true);  // told again, as the window tells of every change: no second request
        if (release == Release::stop) {
            inhibitor->setPlaying(false);
            EXPECT_EQ(inhibitor->holder(), InhibitService::none);
        } else {
            inhibitor.reset();
        }
        sync(standIns);
        std::vector<std::string> all = desktop.askedAtPlay;
        all.insert(all.end(), desktop.heardAtRelease.begin(), desktop.heardAtRelease.end());
        EXPECT_EQ(standIns.heard(), all);
    });
    EXPECT_EQ(printed, "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, AskedInOrder,
                         ::testing::Combine(::testing::ValuesIn(desktops()),
                                            ::testing::Values(Release::stop, Release::destroy)),
                         caseName);

namespace {

struct WhileAsking {
    const char* name;
    std::vector<bool> told;  // what the inhibitor is told while its request waits
    InhibitService holder;   // once the service has answered
    std::vector<std::string> heard;
};

const WhileAsking whileAsking[] = {
    {"StopReleasesOnceGranted", {false}, InhibitService::none, {kSessionManagerInhibit, kSessionManagerRelease}},
    {"StopAndPlayAgainKeepsIt", {false, true}, InhibitService::sessionManager, {kSessionManagerInhibit}},
};

void PrintTo(const WhileAsking& row, std::ostream* out) { *out << row.name; }

class ToldWhileAsking : public SuspendInhibitorTest, public ::testing::WithParamInterface<WhileAsking> {};

}  // namespace

TEST_P(ToldWhileAsking, TheLastWordCountsOnceTheServiceAnswers) {
    InhibitStandIns standIns({StandIn::absent, StandIn::silent, StandIn::absent});
    ASSERT_TRUE(standIns.ready());
    SuspendInhibitor inhibitor(SuspendInhibitor::kCallLimit);
    inhibitor.setPlaying(true);
    ASSERT_TRUE(runEventsUntil([&] { return standIns.heard().size() == 1; }));
    for (bool playing : GetParam().told) inhibitor.setPlaying(playing);
    EXPECT_TRUE(inhibitor.asking());
    standIns.answerKept();
    ASSERT_TRUE(runEventsUntil([&] { return !inhibitor.asking(); }));
    EXPECT_EQ(inhibitor.holder(), GetParam().holder);
    sync(standIns);
    EXPECT_EQ(standIns.heard(), GetParam().heard);
}

INSTANTIATE_TEST_SUITE_P(Sequences, ToldWhileAsking, ::testing::ValuesIn(whileAsking), testing_support::RowName());

// The application quits before the portal has answered: the request it was
// given is closed all the same.
TEST_F(SuspendInhibitorTest, GoingWhileThePortalIsAskedClosesTheRequest) {
    InhibitStandIns standIns({StandIn::silent, StandIn::absent, StandIn::absent});
    ASSERT_TRUE(standIns.ready());
    auto inhibitor = std::make_unique<SuspendInhibitor>(SuspendInhibitor::kCallLimit);
    inhibitor->setPlaying(true);
    ASSERT_TRUE(runEventsUntil([&] { return standIns.heard().size() == 1; }));
    inhibitor.reset();
    sync(standIns);
    EXPECT_EQ(standIns.heard(), (std::vector<std::string>{kPortalInhibit, kPortalRelease}));
}

// Each play is a request of its own: the portal could not make a second
// under the first one's handle while that one is still closing.
TEST_F(SuspendInhibitorTest, EachPlayAsksThePortalAnew) {
    InhibitStandIns standIns({StandIn::grants, StandIn::absent, StandIn::absent});
    ASSERT_TRUE(standIns.ready());
    SuspendInhibitor inhibitor(SuspendInhibitor::kCallLimit);
    for (int round = 0; round < 2; ++round) {
        inhibitor.setPlaying(true);
        ASSERT_TRUE(runEventsUntil([&] { return !inhibitor.asking(); }));
        EXPECT_EQ(inhibitor.holder(), InhibitService::portal);
        inhibitor.setPlaying(false);
    }
    sync(standIns);
    EXPECT_EQ(standIns.heard(),
              (std::vector<std::string>{kPortalInhibit, kPortalRelease, kPortalInhibit, kPortalNextRelease}));
}
