#pragma once
// The window's Program section: a choice of None (the controls are the
// person's), the built-in programs and a sequence file opened from disk; the
// chosen program's description, a plot of its beats with where it stands,
// its elapsed and total time, the current set's name, the voices sounding
// now (one line each), and what the player is doing. Play plays the chosen program in the sound session; the seven value
// controls follow what it sounds (where it fits their ranges) without sending
// anything, at most ten times a second and only while the window is seen;
// what shows as text (the fields, the read-outs, the voices' lines) twice a
// second.
// Moving a control while it plays hands the sound back to the person at what
// the controls show, and choosing None afterwards gives back the settings
// from before Play. A file that cannot be played leaves everything as it was
// and says why: an unreadable file, a soundscape (-m) that does not open,
// an ear the output rate cannot carry.

#include "app/window/ProgramPlayer.h"
#include "app/window/ValueControlTable.h"
#include "app/window/WindowSeen.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ProgramPlot;
class QAbstractButton;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QSlider;
class SoundSession;
namespace voices {
class MixInput;
}

// What the section works with; not owned. Sliders and fields in the order of
// kValueControls.
struct ProgramSectionWidgets {
    QGroupBox* box;  // filled by the section
    std::array<QSlider*, kValueControls.size()> sliders;
    std::array<QDoubleSpinBox*, kValueControls.size()> fields;
    QAbstractButton* playButton;
    QAbstractButton* stopButton;
};

// What the section asks of the panel around it.
struct ProgramSectionHooks {
    std::function<void()> takeControls;  // every control's value to the session, as the person's
    // These controls were moved silently (in kValueControls' order): what
    // shows their values follows.
    std::function<void(const std::array<bool, kValueControls.size()>& moved)> controlsShown;
    // A playing program was mirrored: what else follows the sound shows now,
    // so the window paints once a tick.
    std::function<void()> mirrored;
};

class ProgramSection {
public:
    // Connect before the controller's play and stop actions, so the session
    // holds the program's start before the sound starts.
    ProgramSection(const ProgramSectionWidgets& widgets, SoundSession& session, ProgramSectionHooks hooks);
    ProgramSection(const ProgramSection&) = delete;
    ProgramSection& operator=(const ProgramSection&) = delete;

    // Reads a sequence file and makes it the chosen program; true when it
    // could. When it cannot, the section shows the file's error and nothing
    // else changes.
    bool openFile(const std::string& path);
    // Asks for a file to open (what File › Open program… does); false when
    // none was chosen or it could not be opened.
    bool chooseFile();

    const ProgramPlayer& player() const { return player_; }
    // Why the last file could not be opened; empty once a program is chosen.
    const std::string& errorText() const { return lastError_; }

private:
    void build();
    void connectControls();
    void play();
    void givePersonsSettingsBack();
    void choose(int index);
    void showSound();
    void takeOver();
    void showDetails();
    void showState();
    void showError(const std::string& text);
    void showVoices(const program::Program& shown, double seconds);
    void showFields();
    void tickSlowlyUntilSeen();
    bool textsDue();
    std::string prepare(const program::Program& chosen, std::shared_ptr<voices::MixInput>& soundscape) const;

    ProgramSectionWidgets widgets_;
    ProgramSectionHooks hooks_;
    SoundSession& session_;
    QComboBox* choice_ = nullptr;
    QAbstractButton* openButton_ = nullptr;
    QLabel* description_ = nullptr;
    ProgramPlot* plot_ = nullptr;
    QLabel* setName_ = nullptr;
    QListWidget* voices_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* error_ = nullptr;
    std::string lastError_;
    std::optional<program::Program> opened_;  // the file in the choice, if one was opened
    std::shared_ptr<voices::MixInput> openedSoundscape_;  // its -m file, opened
    bool givingBack_ = false;  // the section itself is moving the controls
    int ticksSinceTextsShown_ = 0;
    std::array<bool, kValueControls.size()> fieldsBehind_{};  // sliders moved, fields not yet
    std::optional<std::array<int, kValueControls.size()>> personsPositions_;  // the sliders before a program
    ProgramPlayer player_;
    SeenAgain seenAgain_;  // while the player ticks slowly
};
