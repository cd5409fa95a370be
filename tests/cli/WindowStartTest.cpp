// The renderer's defaults against the real window at start: each of the
// seven controls, read as the controller reads it, holds the value the
// renderer plays when that control's option is not given.

#include "app/window/ControlPanel.h"
#include "cli/RenderSettings.h"
#include "session/SinewaveController.h"
#include "app/window/ValueControlTable.h"

#include <QApplication>

#include <gtest/gtest.h>


TEST(WindowStart, TheRenderersDefaultsAreTheWindowsStartValues) {
    int argc = 1;
    char name[] = "cli_window_start_tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    std::vector<std::string> problems;
    const auto panel = ControlPanel::load(problems);
    ASSERT_TRUE(panel) << problems.front();

    const controls::Values defaults = RenderSettings{}.controls;
    SinewaveController& controller = panel->controller();
    for (const ValueControlRow& row : kValueControls)
        EXPECT_EQ((controller.*row.controlOutlet)->doubleValue(), defaults[controls::indexOf(row.control)])
            << row.sliderName;
}
