#include "WindowLaunch.h"

#include "ControlPanel.h"
#include "Sinewave.h"
#include "SinewaveController.h"
#include "WindowSettings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class WindowApplication final : public toolkit::Application {
public:
    explicit WindowApplication(std::unique_ptr<ControlPanel> panel) : panel_(std::move(panel)) {
        wakeRemembering(*panel_, settings_);
    }

    // The audio thread renders from the engine until the sound is stopped, so
    // the engine is stopped before it is destroyed; should that fail, the
    // process ends without destroying anything.
    int finish(int status) override {
        settings_.saveAtExit(panel_->window());
        Sinewave& engine = panel_->engine();
        if (!engine.stop() && engine.soundPlaying) std::_Exit(status);
        return status;
    }

private:
    std::unique_ptr<ControlPanel> panel_;
    WindowSettings settings_;
};

}  // namespace

// The remembered settings go into the controls before the wake-up hands the
// controls' values to the engine.
void wakeRemembering(ControlPanel& panel, WindowSettings& settings) {
    settings.restore(panel.window());
    panel.controller().awakeFromNib();
    settings.follow(panel.window());
}

std::unique_ptr<toolkit::Application> launchWindow(OutputLevels* levels) {
    std::vector<std::string> problems;
    auto panel = ControlPanel::load(problems, levels);
    if (!panel) {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "%s: broken window description: %s\n", kProgramName, problem.c_str());
        return nullptr;
    }
    return std::make_unique<WindowApplication>(std::move(panel));
}
