/*
 * Builds the control window and wires its widgets to a controller and a sound engine. connect
 * first looks up every widget by name and gives up before wiring if one is missing; then it wraps
 * the widgets in faces, sets the controller's outlets and connects the signals. A number typed
 * into a field moves its slider, and the slider's change calls the controller's action with that
 * slider's face as sender. All of it lives in one Parts object, whose address the connections rely
 * on.
 */
#include "ControlPanel.h"

#include "LevelMeter.h"
#include "OutputMeter.h"
#include "QtControls.h"
#include "Sinewave.h"
#include "SinewaveController.h"
#include "VoiceBands.h"
#include "ui_SinewaveWindow.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>

#include <optional>

// Owns everything the connections point into. It stays at one heap address, because lambdas keep
// references to the controller and the meter. Members go in reverse order of declaration, so the
// engine outlives the controller that points to it.
struct ControlPanel::Parts {
    // Members are initialised in declared order, so windowFace takes the raw pointer before the
    // move empties `built`. Declaring window ahead of windowFace would hand the face a null
    // pointer.
    explicit Parts(std::unique_ptr<QWidget> built) : windowFace(built.get()), window(std::move(built)) {}

    template <class Face, class... Args>
    Face* make(Args... args) {
        // The vector holds pointers, so its growth does not move the faces, and the pointer
        // returned stays valid as long as the parts do. Face must derive from Object.
        faces.push_back(std::make_unique<Face>(args...));
        return static_cast<Face*>(faces.back().get());
    }

    Sinewave engine;
    SinewaveController controller;
    std::vector<std::unique_ptr<Object>> faces;
    QtWindow windowFace;
    // Empty until connect has the two level widgets to build it with.
    std::optional<OutputMeter> meter;
    // Last, so it goes first: no widget can send an action into parts that
    // are already gone.
    std::unique_ptr<QWidget> window;
};

namespace {

// Looks controls up by object name and notes every one that is missing or of
// the wrong kind.
class Finder {
public:
    Finder(QWidget& window, std::vector<std::string>& problems) : window_(window), problems_(problems) {}

    template <class Widget>
    Widget* get(const char* name) {
        // Searches for any QObject first, so that a wrong kind can be told from a missing name. A
        // QSpinBox named "ampField" is reported as a QSpinBox, not a QDoubleSpinBox. Either way
        // the result is null and the search for the others goes on.
        QObject* object = window_.findChild<QObject*>(name);
        if (!object) {
            problems_.push_back(std::string("the window has no control named \"") + name + "\"");
            return nullptr;
        }
        auto* widget = qobject_cast<Widget*>(object);
        if (!widget)
            problems_.push_back(std::string("the control \"") + name + "\" is a " +
                                object->metaObject()->className() + ", not a " +
                                Widget::staticMetaObject.className());
        return widget;
    }

private:
    QWidget& window_;
    std::vector<std::string>& problems_;
};

// A voice's read-out and preset buttons; `suffix` is "" for voice one and
// "Two" for voice two. The buttons are named after their bands.
VoiceBands findVoiceBands(Finder& find, QSlider* carrier, QSlider* offset, const std::string& suffix) {
    // The suffix "Two" gives "earsReadoutTwo" and "beatReadoutTwo". Each temporary string lives
    // until the whole initialisation ends, so its c_str() is still valid inside get.
    VoiceBands voice{carrier, offset, find.get<QLabel>(("earsReadout" + suffix).c_str()),
                     find.get<QLabel>(("beatReadout" + suffix).c_str()), {}};
    // A band called "x" needs a button "xPreset", and "xPresetTwo" for voice two. Changing a
    // band's name therefore means renaming its buttons in the window description, or connect
    // fails.
    for (std::size_t i = 0; i < beats::kPresets.size(); ++i)
        voice.presets[i] =
            find.get<QAbstractButton>((beats::bandName(beats::kPresets[i].band) + ("Preset" + suffix)).c_str());
    return voice;
}

using Action = void (SinewaveController::*)(Object*);

// Sends `action` to the controller, with the control's face as sender,
// whenever the control emits `signal`.
template <class Control, class Signal>
void sendAction(Control* control, Signal signal, SinewaveController& controller, Action action,
                Object* sender) {
    // The signal's own argument is dropped: the action gets only the sender. With the control as
    // context the connection ends when the control does, but controller and sender are held bare
    // and must outlive it.
    QObject::connect(control, signal, control, [&controller, action, sender] { (controller.*action)(sender); });
}

// A number typed into a field, once entered, moves the field's control,
// which then sends its action as if dragged.
void moveControlFromField(QDoubleSpinBox* field, QSlider* control) {
    // Decimals come first, because the spin box rounds its range and step to the decimals it has
    // at the time.
    field->setDecimals(QtValueControl::decimals(*control));
    field->setRange(QtValueControl::valueAt(*control, control->minimum()),
                    QtValueControl::valueAt(*control, control->maximum()));
    field->setSingleStep(QtValueControl::valueAt(*control, control->singleStep()));  // arrow keys in the field
    // Connected after the range is set, so a field value pushed into the new range does not move
    // the slider. A typed value that maps to the slider's present position emits nothing further,
    // which ends the chain there.
    QObject::connect(field, &QDoubleSpinBox::valueChanged, control, [control](double value) {
        control->setValue(QtValueControl::positionFor(*control, value));
    });
}

}  // namespace

std::unique_ptr<QWidget> ControlPanel::createWindow() {
    auto window = std::make_unique<QWidget>();
    // The Ui object can be a temporary: the widgets it makes belong to the window, and connect
    // finds them again by name.
    Ui::SinewaveWindow().setupUi(window.get());
    return window;
}

// Takes over the window, which must not be null; on failure it is destroyed on return and nullptr
// comes back, with the reasons added to `problems`.
std::unique_ptr<ControlPanel> ControlPanel::connect(std::unique_ptr<QWidget> window,
                                                    std::vector<std::string>& problems,
                                                    OutputLevels* levels) {
    // Every control the outlets and actions name, looked up before anything
    // is connected, so a broken description is reported in full.
    const std::size_t problemsBefore = problems.size();
    Finder find(*window, problems);
    auto* ampControl = find.get<QSlider>("ampControl");
    auto* ampControlTwo = find.get<QSlider>("ampControlTwo");
    auto* ampField = find.get<QDoubleSpinBox>("ampField");
    auto* ampFieldTwo = find.get<QDoubleSpinBox>("ampFieldTwo");
    auto* freqControl = find.get<QSlider>("freqControl");
    auto* freqControlTwo = find.get<QSlider>("freqControlTwo");
    auto* freqField = find.get<QDoubleSpinBox>("freqField");
    auto* freqFieldTwo = find.get<QDoubleSpinBox>("freqFieldTwo");
    auto* noiseControl = find.get<QSlider>("noiseControl");
    auto* noiseField = find.get<QDoubleSpinBox>("noiseField");
    auto* panControl = find.get<QSlider>("panControl");
    auto* panControlTwo = find.get<QSlider>("panControlTwo");
    auto* panField = find.get<QDoubleSpinBox>("panField");
    auto* panFieldTwo = find.get<QDoubleSpinBox>("panFieldTwo");
    auto* timerDelay = find.get<QSpinBox>("timerDelay");
    auto* startTrigger = find.get<QAbstractButton>("startTrigger");
    auto* pauseTrigger = find.get<QAbstractButton>("pauseTrigger");
    auto* playButton = find.get<QAbstractButton>("playButton");
    auto* stopButton = find.get<QAbstractButton>("stopButton");
    const VoiceBands voiceOne = findVoiceBands(find, freqControl, panControl, "");
    const VoiceBands voiceTwo = findVoiceBands(find, freqControlTwo, panControlTwo, "Two");
    auto* levelMeterLeft = find.get<LevelMeter>("levelMeterLeft");
    auto* levelMeterRight = find.get<LevelMeter>("levelMeterRight");
    // Compares with the count at entry, since the caller's list may already hold entries: two
    // before and two now means nothing is missing. Past this line every pointer looked up above is
    // non-null.
    if (problems.size() != problemsBefore) return nullptr;

    // Only ownership moves, not the widget, so the pointers found above stay good.
    auto parts = std::make_unique<Parts>(std::move(window));
    SinewaveController& c = parts->controller;
    Window* front = &parts->windowFace;

    // Outlets, in declared order.
    c.ampControl = parts->make<QtValueControl>(ampControl, front);
    c.ampControlTwo = parts->make<QtValueControl>(ampControlTwo, front);
    c.ampField = parts->make<QtDisplayField>(ampField);
    c.ampFieldTwo = parts->make<QtDisplayField>(ampFieldTwo);
    c.freqControl = parts->make<QtValueControl>(freqControl, front);
    c.freqControlTwo = parts->make<QtValueControl>(freqControlTwo, front);
    c.freqField = parts->make<QtDisplayField>(freqField);
    c.freqFieldTwo = parts->make<QtDisplayField>(freqFieldTwo);
    c.noiseControl = parts->make<QtValueControl>(noiseControl, front);
    c.noiseField = parts->make<QtDisplayField>(noiseField);
    c.oscillator = &parts->engine;
    c.panControl = parts->make<QtValueControl>(panControl, front);
    c.panControlTwo = parts->make<QtValueControl>(panControlTwo, front);
    c.panField = parts->make<QtDisplayField>(panField);
    c.panFieldTwo = parts->make<QtDisplayField>(panFieldTwo);
    c.timerDelay = parts->make<QtIntegerField>(timerDelay);
    c.startTrigger = parts->make<QtButton>(startTrigger);
    c.pauseTrigger = parts->make<QtButton>(pauseTrigger);

    // Actions: the value controls and play and stop, then the sleep timer.
    sendAction(ampControl, &QSlider::valueChanged, c, &SinewaveController::setAmp, c.ampControl);
    // valueChanged comes from a drag and from setValue alike, so typed numbers and a screen
    // reader's settings reach the same actions. The outlets are all set by now, in case an action
    // uses them.
    sendAction(ampControlTwo, &QSlider::valueChanged, c, &SinewaveController::setAmpTwo, c.ampControlTwo);
    sendAction(freqControl, &QSlider::valueChanged, c, &SinewaveController::setFreq, c.freqControl);
    sendAction(freqControlTwo, &QSlider::valueChanged, c, &SinewaveController::setFreqTwo, c.freqControlTwo);
    sendAction(noiseControl, &QSlider::valueChanged, c, &SinewaveController::setNoise, c.noiseControl);
    sendAction(panControl, &QSlider::valueChanged, c, &SinewaveController::setPan, c.panControl);
    sendAction(panControlTwo, &QSlider::valueChanged, c, &SinewaveController::setPanTwo, c.panControlTwo);
    // Play and stop are not among the outlets set above, so their faces are made here just to act
    // as senders; the parts own them like the rest.
    sendAction(playButton, &QAbstractButton::clicked, c, &SinewaveController::run, parts->make<QtButton>(playButton));
    sendAction(stopButton, &QAbstractButton::clicked, c, &SinewaveController::stop, parts->make<QtButton>(stopButton));
    // The sleep timer's buttons reuse the faces already stored as outlets, so the sender is the
    // very object the controller holds.
    sendAction(startTrigger, &QAbstractButton::clicked, c, &SinewaveController::timerStart, c.startTrigger);
    sendAction(pauseTrigger, &QAbstractButton::clicked, c, &SinewaveController::timerPause, c.pauseTrigger);

    // Typing into a display field moves its control.
    moveControlFromField(ampField, ampControl);
    moveControlFromField(ampFieldTwo, ampControlTwo);
    moveControlFromField(freqField, freqControl);
    moveControlFromField(freqFieldTwo, freqControlTwo);
    moveControlFromField(noiseField, noiseControl);
    moveControlFromField(panField, panControl);
    moveControlFromField(panFieldTwo, panControlTwo);

    // The window's own: read-outs and presets, and the meter, which starts
    // polling once play has run (this connection comes after the action's).
    connectVoiceBands(voiceOne);
    connectVoiceBands(voiceTwo);
    // Built in place inside the parts, so the reference captured below stays valid until the parts
    // go. A second emplace would destroy the meter and leave that reference dangling.
    OutputMeter& meter = parts->meter.emplace(levels, *levelMeterLeft, *levelMeterRight);
    QObject::connect(playButton, &QAbstractButton::clicked, playButton, [&meter] { meter.playPressed(); });

    // Passing on the pointer leaves the parts where they are, which the captured references need.
    return std::unique_ptr<ControlPanel>(new ControlPanel(std::move(parts)));
}

std::unique_ptr<ControlPanel> ControlPanel::load(std::vector<std::string>& problems, OutputLevels* levels) {
    // A fresh window goes straight into connect, so a failed load leaves no window behind.
    return connect(createWindow(), problems, levels);
}

ControlPanel::ControlPanel(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// Defaulted here, where Parts is a complete type, as the unique_ptr needs to delete it.
ControlPanel::~ControlPanel() = default;

// This reference and the two below hold only while the panel lives.
QWidget& ControlPanel::window() { return *parts_->window; }
Sinewave& ControlPanel::engine() { return parts_->engine; }
SinewaveController& ControlPanel::controller() { return parts_->controller; }
