#include "ControlPanel.h"

#include "LevelMeter.h"
#include "OutputMeter.h"
#include "ProgramSection.h"
#include "QtControls.h"
#include "Sinewave.h"
#include "SinewaveController.h"
#include "SleepFade.h"
#include "VoiceBands.h"
#include "ValueControlTable.h"
#include "ui_SinewaveWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>

#include <array>
#include <optional>
#include <string_view>

using toolkit::Object;
using toolkit::QtButton;
using toolkit::QtDisplayField;
using toolkit::QtIntegerField;
using toolkit::QtValueControl;

struct ControlPanel::Parts {
    explicit Parts(std::unique_ptr<QWidget> built) : windowAdapter(built.get()), window(std::move(built)) {}

    template <class Adapter, class... Args>
    Adapter* make(Args... args) {
        adapters.push_back(std::make_unique<Adapter>(args...));
        return static_cast<Adapter*>(adapters.back().get());
    }

    Sinewave engine;
    SinewaveController controller;
    std::vector<std::unique_ptr<Object>> adapters;
    toolkit::QtWindow windowAdapter;
    std::optional<OutputMeter> meter;
    std::optional<ProgramSection> programs;
    std::optional<SleepFade> fade;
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
    Widget* get(const std::string& name) {
        QObject* object = window_.findChild<QObject*>(QString::fromStdString(name));
        if (!object) {
            problems_.push_back("the window has no control named \"" + name + "\"");
            return nullptr;
        }
        auto* widget = qobject_cast<Widget*>(object);
        if (!widget)
            problems_.push_back("the control \"" + name + "\" is a " + object->metaObject()->className() +
                                ", not a " + Widget::staticMetaObject.className());
        return widget;
    }

private:
    QWidget& window_;
    std::vector<std::string>& problems_;
};

// A value control's slider and the field that echoes it, as found.
struct ValueWidgets {
    QSlider* slider;
    QDoubleSpinBox* field;
};

using ValueWidgetList = std::array<ValueWidgets, kValueControls.size()>;

ValueWidgetList findValueWidgets(Finder& find) {
    ValueWidgetList found{};
    for (std::size_t i = 0; i < kValueControls.size(); ++i)
        found[i] = {find.get<QSlider>(kValueControls[i].sliderName),
                    find.get<QDoubleSpinBox>(kValueControls[i].fieldName)};
    return found;
}

template <class Widget>
std::array<Widget*, kValueControls.size()> each(const ValueWidgetList& widgets, Widget* ValueWidgets::*part) {
    std::array<Widget*, kValueControls.size()> parts{};
    for (std::size_t i = 0; i < kValueControls.size(); ++i) parts[i] = widgets[i].*part;
    return parts;
}

QSlider* sliderNamed(const ValueWidgetList& widgets, const char* name) {
    for (std::size_t i = 0; i < kValueControls.size(); ++i)
        if (std::string_view(kValueControls[i].sliderName) == name) return widgets[i].slider;
    return nullptr;
}

// A voice's read-out and preset buttons; `suffix` is "" for voice one and
// "Two" for voice two. The buttons are named after their bands.
VoiceBands findVoiceBands(Finder& find, const ValueWidgetList& widgets, const std::string& suffix) {
    VoiceBands voice{sliderNamed(widgets, ("freqControl" + suffix).c_str()),
                     sliderNamed(widgets, ("panControl" + suffix).c_str()),
                     find.get<QLabel>("earsReadout" + suffix), find.get<QLabel>("beatReadout" + suffix), {}};
    for (std::size_t i = 0; i < beats::kPresets.size(); ++i)
        voice.presets[i] = find.get<QAbstractButton>(beats::bandName(beats::kPresets[i].band) + ("Preset" + suffix));
    return voice;
}

using Action = void (SinewaveController::*)(Object*);

// Sends `action` to the controller, with the control's adapter as sender,
// whenever the control emits `signal`.
template <class Control, class Signal>
void sendAction(Control* control, Signal signal, SinewaveController& controller, Action action,
                Object* sender) {
    QObject::connect(control, signal, control, [&controller, action, sender] { (controller.*action)(sender); });
}

// A number typed into a field, once entered, moves the field's control,
// which then sends its action as if dragged.
void moveControlFromField(QDoubleSpinBox* field, QSlider* control) {
    field->setDecimals(QtValueControl::decimals(*control));
    field->setRange(QtValueControl::valueAt(*control, control->minimum()),
                    QtValueControl::valueAt(*control, control->maximum()));
    field->setSingleStep(QtValueControl::valueAt(*control, control->singleStep()));  // arrow keys in the field
    QObject::connect(field, &QDoubleSpinBox::valueChanged, control, [control](double value) {
        control->setValue(QtValueControl::positionFor(*control, value));
    });
}

// A value control's slider takes its range from the row; its outlets point at
// its adapters; moving it sends the row's action; typing into its field moves it.
void connectValueControl(ControlPanel::Parts& parts, const ValueControlRow& row, const ValueWidgets& widgets) {
    SinewaveController& c = parts.controller;
    QtValueControl::setValueRange(*widgets.slider, row.range.min, row.range.max);
    c.*row.controlOutlet = parts.make<QtValueControl>(widgets.slider, &parts.windowAdapter);
    c.*row.fieldOutlet = parts.make<QtDisplayField>(widgets.field);
    sendAction(widgets.slider, &QSlider::valueChanged, c, row.action, c.*row.controlOutlet);
    moveControlFromField(widgets.field, widgets.slider);
}

}  // namespace

std::unique_ptr<QWidget> ControlPanel::createWindow() {
    auto window = std::make_unique<QWidget>();
    Ui::SinewaveWindow().setupUi(window.get());
    return window;
}

std::unique_ptr<ControlPanel> ControlPanel::connect(std::unique_ptr<QWidget> window,
                                                    std::vector<std::string>& problems,
                                                    OutputLevels* levels) {
    // Every control the outlets and actions name, looked up before anything
    // is connected, so a broken description is reported in full.
    const std::size_t problemsBefore = problems.size();
    Finder find(*window, problems);
    const ValueWidgetList valueWidgets = findValueWidgets(find);
    auto* timerDelay = find.get<QSpinBox>("timerDelay");
    auto* startTrigger = find.get<QAbstractButton>("startTrigger");
    auto* pauseTrigger = find.get<QAbstractButton>("pauseTrigger");
    auto* playButton = find.get<QAbstractButton>("playButton");
    auto* stopButton = find.get<QAbstractButton>("stopButton");
    const VoiceBands voiceOne = findVoiceBands(find, valueWidgets, "");
    const VoiceBands voiceTwo = findVoiceBands(find, valueWidgets, "Two");
    auto* levelMeterLeft = find.get<LevelMeter>("levelMeterLeft");
    auto* levelMeterRight = find.get<LevelMeter>("levelMeterRight");
    auto* programBox = find.get<QGroupBox>("programBox");
    auto* sleepTimerBox = find.get<QGroupBox>("sleepTimerBox");
    auto* fadeOutCheck = find.get<QCheckBox>("fadeOutCheck");
    if (problems.size() != problemsBefore) return nullptr;

    auto parts = std::make_unique<Parts>(std::move(window));
    SinewaveController& c = parts->controller;
    c.oscillator = &parts->engine;
    for (std::size_t i = 0; i < kValueControls.size(); ++i)
        connectValueControl(*parts, kValueControls[i], valueWidgets[i]);

    // The program section before play and stop: a program's start must be
    // in the controls before the controller starts the sound.
    const auto sliders = each(valueWidgets, &ValueWidgets::slider);
    parts->programs.emplace(ProgramSectionWidgets{programBox, sliders, each(valueWidgets, &ValueWidgets::field),
                                                  playButton, stopButton},
                            parts->engine);

    // Play and stop, then the sleep timer and, after it, its fade-out.
    c.timerDelay = parts->make<QtIntegerField>(timerDelay);
    c.startTrigger = parts->make<QtButton>(startTrigger);
    c.pauseTrigger = parts->make<QtButton>(pauseTrigger);
    sendAction(playButton, &QAbstractButton::clicked, c, &SinewaveController::run, parts->make<QtButton>(playButton));
    sendAction(stopButton, &QAbstractButton::clicked, c, &SinewaveController::stop, parts->make<QtButton>(stopButton));
    sendAction(startTrigger, &QAbstractButton::clicked, c, &SinewaveController::timerStart, c.startTrigger);
    sendAction(pauseTrigger, &QAbstractButton::clicked, c, &SinewaveController::timerPause, c.pauseTrigger);
    parts->fade.emplace(SleepFadeWidgets{fadeOutCheck, sleepTimerBox, timerDelay, startTrigger, pauseTrigger, sliders},
                        parts->engine, c);

    // The window's own: read-outs and presets, and the meter, which starts
    // polling once play has run (this connection comes after the action's).
    connectVoiceBands(voiceOne);
    connectVoiceBands(voiceTwo);
    OutputMeter& meter = parts->meter.emplace(levels, *levelMeterLeft, *levelMeterRight);
    QObject::connect(playButton, &QAbstractButton::clicked, playButton, [&meter] { meter.playPressed(); });

    return std::unique_ptr<ControlPanel>(new ControlPanel(std::move(parts)));
}

std::unique_ptr<ControlPanel> ControlPanel::load(std::vector<std::string>& problems, OutputLevels* levels) {
    return connect(createWindow(), problems, levels);
}

ControlPanel::ControlPanel(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
ControlPanel::~ControlPanel() = default;

QWidget& ControlPanel::window() { return *parts_->window; }
Sinewave& ControlPanel::engine() { return parts_->engine; }
SinewaveController& ControlPanel::controller() { return parts_->controller; }
ProgramSection& ControlPanel::programs() { return *parts_->programs; }
