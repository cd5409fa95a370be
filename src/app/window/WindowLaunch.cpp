#include "app/window/WindowLaunch.h"

#include "app/editor/ProgramEditor.h"
#include "app/window/ControlPanel.h"
#include "app/window/MainWindow.h"
#include "app/window/ProgramSection.h"
#include "platform/audio/SoundDriver.h"
#include "session/SoundSession.h"
#include "session/SinewaveController.h"
#include "app/window/WindowBuffer.h"
#include "app/window/WindowMediaPlayer.h"
#include "app/window/WindowSettings.h"
#include "app/window/WindowSuspendInhibitor.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class WindowApplication final : public toolkit::Application {
public:
    WindowApplication(std::unique_ptr<ControlPanel> panel, SoundDriver* driver, const toolkit::Arguments& arguments)
        : panel_(std::move(panel)), frame_(std::make_unique<MainWindow>(*panel_)),
          buffer_(std::make_unique<WindowBuffer>(panel_->window(), driver)) {
        frame_->setOpenProgramHandler([this] { panel_->programs().chooseFile(); });
        frame_->setEditProgramHandler([this] { editProgram(); });
        frame_->wake([this] { wakeRemembering(*panel_, settings_); });
        openProgramFile(arguments);
        offerDraft(frame_.get(), [this] { editProgram(true); });
        mediaPlayer_ = std::make_unique<WindowMediaPlayer>(*panel_);
        awake_ = std::make_unique<WindowSuspendInhibitor>(*panel_);
    }

    // The audio thread renders from the session until the sound is stopped,
    // so the sound is stopped before the session is destroyed; should that
    // fail, the process ends without destroying anything.
    int finish(int status) override {
        settings_.saveAtExit(panel_->window());
        SoundSession& session = panel_->session();
        if (!session.stop() && session.playing()) std::_Exit(status);
        return status;
    }

private:
    // One editor, made when first asked for, on the window's chosen program
    // (or the last run's unsaved work).
    void editProgram(bool fromDraft = false) {
        const bool made = !editor_;
        if (made) editor_ = std::make_unique<ProgramEditor>(panel_->programs());
        if (fromDraft) {
            editor_->takeDraft();
        } else if (made) {
            if (const auto chosen = panel_->programs().chosenText())
                editor_->start(chosen->text, chosen->path, QString::fromStdString(chosen->name));
        }
        editor_->show();
        editor_->raise();
        editor_->activateWindow();
    }

    void openProgramFile(const toolkit::Arguments& arguments) {
        if (arguments.empty()) return;
        panel_->programs().openFile(arguments.front());
        for (std::size_t i = 1; i < arguments.size(); ++i)
            std::fprintf(stderr, "%s: one program file at a time; not opened: %s\n", kProgramName,
                         arguments[i].c_str());
    }

    std::unique_ptr<ControlPanel> panel_;
    std::unique_ptr<MainWindow> frame_;  // goes before the panel, handing the panel's window back
    std::unique_ptr<ProgramEditor> editor_;  // plays through the panel's session, so goes first
    std::unique_ptr<WindowBuffer> buffer_;  // watches the frame, so goes before it
    std::unique_ptr<WindowMediaPlayer> mediaPlayer_;  // after the panel, so it leaves the bus first
    std::unique_ptr<WindowSuspendInhibitor> awake_;   // after the panel: it releases at quit
    WindowSettings settings_;
};

// What the desktop knows the application by: its name and its launcher (the
// frame sets the icon).
void nameTheApplication() {
    QGuiApplication::setApplicationDisplayName(MainWindow::kName);
    QGuiApplication::setApplicationVersion(BINAURAL_VERSION);
    QGuiApplication::setDesktopFileName(kProgramName);
}

}  // namespace

// The remembered settings go into the controls before the wake-up hands the
// controls' values to the session. What a program shows is not the person's.
void wakeRemembering(ControlPanel& panel, WindowSettings& settings) {
    settings.restore(panel.window());
    panel.controller().awakeFromNib();
    settings.follow(panel.window(), [&panel] { return !panel.programs().player().driving(); });
    panel.programs().remember(settings);  // after the wake-up: the files open at the output's rate
}

std::unique_ptr<toolkit::Application> launchWindow(SoundDriver* driver, const toolkit::Arguments& arguments) {
    nameTheApplication();
    std::vector<std::string> problems;
    auto panel = ControlPanel::load(problems, driver);
    if (!panel) {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "%s: broken window description: %s\n", kProgramName, problem.c_str());
        return nullptr;
    }
    return std::make_unique<WindowApplication>(std::move(panel), driver, arguments);
}
