#pragma once
// The window's Program section: the choice (None, the built-ins, the
// person's own, an opened file), the chosen program's plot, times, voices,
// Pause, Take over and Back. It plays through the session while the value
// controls only mirror what sounds (with the clock's second, nothing while
// unseen); files arrive from ProgramFiles off the window's thread; a refused
// file changes nothing and is shown as an error.

#include "app/window/ProgramFiles.h"
#include "app/window/ProgramPlayer.h"
#include "app/window/SoundscapeChoice.h"
#include "app/window/ValueControlTable.h"
#include "program/UserPrograms.h"
#include "app/window/WindowSeen.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ProgramPlot;
class QAbstractButton;
class QComboBox;
class QDoubleSpinBox;
class QFileSystemWatcher;
class QGroupBox;
class QLabel;
class QListWidget;
class QSlider;
class QString;
class SoundSession;
class WindowSettings;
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

    // Reads a sequence file off the window's thread and makes it the chosen
    // program once read; a later open supersedes it. When it cannot be
    // played, the section shows the file's error and nothing else changes.
    void openFile(const std::string& path);
    // Asks for a file to open (what File › Open program… does), in the
    // folder last used; false when none was chosen.
    bool chooseFile();
    // A file is on its way.
    bool loadingFile() const { return !files_->loading().empty(); }

    // The files last opened, most recent first.
    const QStringList& recentFiles() const { return files_->recent(); }
    const ProgramFiles& files() const { return *files_; }
    ProgramFiles& files() { return *files_; }
    SoundscapeChoice& soundscape() { return *soundscape_; }

    // Takes the last run's files (the file then open is opened again; one
    // gone is said, and None stays) and soundscape, and keeps what changes.
    void remember(WindowSettings& settings);

    // The editor's program in the file's place of the choice, named `name`:
    // while the section plays, it goes on from the same position. Why it
    // cannot play, or empty (then it is chosen).
    std::string showEdited(const program::Program& edited, const std::string& name);
    // The chosen program as written, for the editor to start from: a
    // built-in's text and name, or an opened file's with its path. Empty for
    // None and for the editor's own program.
    struct ChosenText {
        std::string text;
        std::string name;
        std::string path;
    };
    std::optional<ChosenText> chosenText() const;
    // Play pressed, as the window's button does.
    void pressPlay();

    const ProgramPlayer& player() const { return player_; }
    // As the plot's click does: playing, the sound moves there; otherwise
    // Play starts there.
    void seek(double seconds) { player_.seek(seconds); }
    // As the Pause button does.
    void pause() { player_.pause(); }
    // Why the last file could not be opened or read again; empty once a
    // program is chosen.
    const std::string& errorText() const { return lastError_; }

private:
    void build();
    // The person's own programs between the built-ins and an opened file,
    // listed afresh; what is chosen stays chosen.
    void listMine();
    void watchMine();
    int firstMineIndex() const;
    int firstFileIndex() const;
    void connectControls();
    void play();
    void givePersonsSettingsBack();
    void choose(int index);
    void placeInChoice(const QString& name, const QString& toolTip);
    void showChosen();
    void showTick();
    void mirror(bool everything);
    void showSound(const program::Sound& sound);
    void takeOver();
    void personsMove();
    void showDetails();
    void showState();
    void showError(const std::string& text, const QString& lead = "Not opened: ");
    void showLoading();
    void showVoices(const program::Program& shown, double seconds);
    void showFields();
    void tickSlowlyUntilSeen();
    std::string prepare(const program::Program& chosen, std::shared_ptr<voices::MixInput>& soundscape) const;
    std::shared_ptr<voices::MixInput> soundscapeFor(const program::Program& chosen,
                                                    std::shared_ptr<voices::MixInput> own) const;
    void arrived(ReadProgram& read);
    void opened(ReadProgram& read);
    void reread(ReadProgram& read);
    void soundscapeChanged();

    ProgramSectionWidgets widgets_;
    ProgramSectionHooks hooks_;
    SoundSession& session_;
    QComboBox* choice_ = nullptr;
    program::UserPrograms store_;
    std::vector<program::UserProgram> mine_;  // as the choice lists them
    QFileSystemWatcher* mineWatcher_ = nullptr;
    QAbstractButton* openButton_ = nullptr;
    QLabel* description_ = nullptr;
    ProgramPlot* plot_ = nullptr;
    QLabel* setName_ = nullptr;
    QListWidget* voices_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* remaining_ = nullptr;
    QAbstractButton* pauseButton_ = nullptr;
    QAbstractButton* takeOverButton_ = nullptr;
    QAbstractButton* backButton_ = nullptr;
    std::string leftOut_;  // what the last take-over could not hand to the controls
    QLabel* status_ = nullptr;
    QLabel* loading_ = nullptr;
    QWidget* errorRow_ = nullptr;  // the error's icon and text
    QLabel* error_ = nullptr;
    std::string lastError_;
    bool playWhenRead_ = false;  // Play was pressed while a file was on its way
    bool givingBack_ = false;  // the section itself is moving the controls
    std::pair<long long, long long> shownClock_{-1, -1};  // the whole seconds elapsed and left, as shown
    std::string shownSetName_;
    std::array<int, kValueControls.size()> decimals_{};  // the sliders', read once: a property lookup costs
    std::array<bool, kValueControls.size()> fieldsBehind_{};  // sliders moved, fields not yet
    std::optional<std::array<int, kValueControls.size()>> personsPositions_;  // the sliders before a program
    ProgramPlayer player_;
    std::unique_ptr<SoundscapeChoice> soundscape_;
    std::unique_ptr<ProgramFiles> files_;
    SeenAgain seenAgain_;  // while the player ticks slowly
};
