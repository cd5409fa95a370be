#pragma once
// The loaded window description: the window built from SinewaveWindow.ui, the
// one engine, the one controller, and the toolkit adapters of the controls the
// controller's outlets point at. Loading connects every outlet and action;
// waking the controller is left to the caller. Beside the controller, the
// window keeps what is its own: each voice's read-out and band presets, the
// output level meter fed by the driver's levels, the Program section and the
// sleep timer's fade-out.

#include <memory>
#include <string>
#include <vector>

class OutputLevels;
class ProgramSection;
class QWidget;
class Sinewave;
class SinewaveController;

class ControlPanel {
public:
    // The window as the description builds it, not yet connected.
    static std::unique_ptr<QWidget> createWindow();

    // Creates the engine and the controller and connects them to the window's
    // controls. Every missing or mistyped control is named in `problems`, and
    // then nothing is connected and nullptr comes back. The meter shows
    // `levels` (not owned; nullptr: the meter stays silent).
    static std::unique_ptr<ControlPanel> connect(std::unique_ptr<QWidget> window,
                                                 std::vector<std::string>& problems,
                                                 OutputLevels* levels = nullptr);
    static std::unique_ptr<ControlPanel> load(std::vector<std::string>& problems,
                                              OutputLevels* levels = nullptr);

    ~ControlPanel();

    QWidget& window();
    Sinewave& engine();
    SinewaveController& controller();
    // Its openFile and chooseFile open sequence files (the command line, a menu).
    ProgramSection& programs();

    struct Parts;  // what the panel holds, known to its source only

private:
    explicit ControlPanel(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};
