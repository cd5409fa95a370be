// The renderer's defaults against the real window at start: each of the
// seven controls, read as the controller reads it, holds the value the
// renderer plays when that control's option is not given.

#include "app/window/ControlPanel.h"
#include "cli/RenderSettings.h"
#include "app/SinewaveController.h"
#include "app/window/ValueControlTable.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string_view>

TEST(WindowStart, TheRenderersDefaultsAreTheWindowsStartValues) {
    int argc = 1;
    char name[] = "cli_window_start_tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    std::vector<std::string> problems;
    const auto panel = ControlPanel::load(problems);
    ASSERT_TRUE(panel) << problems.front();

    const ControlValues defaults = RenderSettings{}.controls;
    const std::pair<std::string_view, double> renderer[] = {
        {"freqControl", defaults.freq},         {"panControl", defaults.offset},
        {"ampControl", defaults.loudness},      {"freqControlTwo", defaults.freqTwo},
        {"panControlTwo", defaults.offsetTwo},  {"ampControlTwo", defaults.loudnessTwo},
        {"noiseControl", defaults.noise},
    };
    ASSERT_EQ(std::size(renderer), kValueControls.size());
    SinewaveController& controller = panel->controller();
    for (const ValueControlRow& row : kValueControls) {
        const auto match = std::find_if(std::begin(renderer), std::end(renderer),
                                        [&](const auto& entry) { return entry.first == row.sliderName; });
        ASSERT_NE(match, std::end(renderer)) << row.sliderName;
        EXPECT_EQ((controller.*row.controlOutlet)->doubleValue(), match->second) << row.sliderName;
    }
}
