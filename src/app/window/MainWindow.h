#pragma once
// The frame around the panel: the menus (File: open a program, the files
// opened last, quit; Help: the keyboard shortcuts, about), a status line
// saying what became of the sound when it is not what Play promised, the
// icon, and a title that says when sound plays. The panel's window sits in a
// scroll area while the frame lives, and is handed back when the frame goes,
// before the panel does.
//
// The frame opens as large as the panel wants, but never taller than the
// screen less kTitleBarAndPanel; on a screen too small for the whole panel it
// scrolls. When the panel wants more room later (a program's details), the
// frame grows within the same bounds, and gives the room back when the panel
// no longer needs it, unless the person has resized the frame.

#include <QIcon>
#include <QMainWindow>

#include <functional>

class ControlPanel;
class QAction;
class QLabel;
class QMenu;
class QScrollArea;

class MainWindow final : public QMainWindow {
public:
    static constexpr const char* kName = "Binaural Beats";
    static constexpr const char* kIconName = "binaural-beats";  // in the icon theme
    // Of the screen's usable height, what is left for a title bar and a
    // desktop's panel, which the usable height may not count.
    static constexpr int kTitleBarAndPanel = 70;

    explicit MainWindow(ControlPanel& panel);
    ~MainWindow() override;

    // Sizes the frame to the screen, wakes the panel with `wakeUp` (the
    // controller's wake-up when empty), which shows the window, and says what
    // the wake-up found of the sound.
    void wake(const std::function<void()>& wakeUp = {});

    // File > Open program… (Ctrl+O) calls the handler; without one it is
    // greyed out.
    QAction* openProgramAction() const { return openProgram_; }
    void setOpenProgramHandler(std::function<void()> open);
    // File > Open recent: the Program section's last files, most recent
    // first, each opened as Open… would; one gone from disk is greyed.
    QMenu* recentMenu() const { return recent_; }
    // File > Edit program… (Ctrl+E) likewise.
    QAction* editProgramAction() const { return editProgram_; }
    void setEditProgramHandler(std::function<void()> edit);

    // What the status line says about the sound; empty when all is well.
    QString soundStatus() const;

    void showShortcuts();
    void showAbout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void listRecent();
    void showSound();
    QSize wantedSize() const;
    QSize roomOnScreen() const;
    int narrowest() const;
    void fitToScreen();
    void fitToPanel();
    void takeIcon();

    ControlPanel& panel_;
    QScrollArea* scroller_;
    QAction* openProgram_ = nullptr;
    QMenu* recent_ = nullptr;
    std::function<void()> openProgramHandler_;
    QAction* editProgram_ = nullptr;
    std::function<void()> editProgramHandler_;
    QLabel* soundStatus_;
    QSize fittedSize_;  // the size the frame last gave itself
};

// The application's icon as compiled in; once shown, the frame takes the
// installed icon theme's instead where the theme has one.
QIcon compiledInIcon();
