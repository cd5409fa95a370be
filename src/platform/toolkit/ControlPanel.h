#pragma once
// The loaded window description: the window built from SinewaveWindow.ui, the
// one engine, the one controller, and the toolkit faces of the controls the
// controller's outlets point at. Loading connects every outlet and action;
// waking the controller is left to the caller.

#include <memory>
#include <string>
#include <vector>

class QWidget;
class Sinewave;
class SinewaveController;

class ControlPanel {
public:
    // The window as the description builds it, not yet connected.
    static std::unique_ptr<QWidget> createWindow();

    // Creates the engine and the controller and connects them to the window's
    // controls. Every missing or mistyped control is named in `problems`, and
    // then nothing is connected and nullptr comes back.
    static std::unique_ptr<ControlPanel> connect(std::unique_ptr<QWidget> window,
                                                 std::vector<std::string>& problems);
    static std::unique_ptr<ControlPanel> load(std::vector<std::string>& problems);

    ~ControlPanel();

    QWidget& window();
    Sinewave& engine();
    SinewaveController& controller();

private:
    struct Parts;
    explicit ControlPanel(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};
