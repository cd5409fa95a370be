#pragma once
// The frame around the panel: the menus (File: open a program, quit; Help:
// the keyboard shortcuts, about), a status line saying what became of the
// sound when it is not what Play promised, the icon, and a title that says
// when sound plays. The panel's window is its central widget while the frame
// lives, and is handed back when the frame goes, before the panel does.

#include <QIcon>
#include <QMainWindow>

#include <functional>

class ControlPanel;
class QAction;
class QLabel;

class MainWindow final : public QMainWindow {
public:
    static constexpr const char* kName = "Binaural Beats";

    explicit MainWindow(ControlPanel& panel);
    ~MainWindow() override;

    // Wakes the controller, which shows the window, and says what the
    // wake-up found of the sound.
    void wake();

    // File > Open program… (Ctrl+O) calls the handler; without one it is
    // greyed out.
    QAction* openProgramAction() const { return openProgram_; }
    void setOpenProgramHandler(std::function<void()> open);

    // What the status line says about the sound; empty when all is well.
    QString soundStatus() const;

    void showShortcuts();
    void showAbout();

private:
    void buildMenus();
    void showSound();

    ControlPanel& panel_;
    QAction* openProgram_ = nullptr;
    std::function<void()> openProgramHandler_;
    QLabel* soundStatus_;
};

// The application's icon: the installed theme's, else the copy compiled in.
QIcon applicationIcon();
