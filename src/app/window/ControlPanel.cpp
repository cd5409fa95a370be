#include "app/window/ControlPanel.h"

#include "app/window/AccessibleWindow.h"
#include "app/window/ControlHelp.h"
#include "app/window/LevelMeter.h"
#include "platform/toolkit/NumberField.h"
#include "platform/audio/StreamReport.h"
#include "app/window/OutputMeter.h"
#include "app/window/PlayState.h"
#include "app/window/ProgramSection.h"
#include "platform/toolkit/QtControls.h"
#include "platform/toolkit/SteadyLabel.h"
#include "platform/toolkit/WheelGuard.h"
#include "session/SoundSession.h"
#include "session/SinewaveController.h"
#include "app/window/SleepFade.h"
#include "app/window/SleepTimerClock.h"
#include "app/window/VoiceBands.h"
#include "app/window/ValueControlTable.h"
#include "ui_SinewaveWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>

#include <algorithm>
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

    SoundSession session;
    SinewaveController controller;
    std::vector<std::unique_ptr<Object>> adapters;
    toolkit::QtWindow windowAdapter;
    std::optional<OutputMeter> meter;
    std::optional<PlayState> playState;
    std::optional<ProgramSection> programs;
    std::optional<SleepFade> fade;
    std::optional<SleepTimerClock> clock;
    // What follows the value controls, for when they are moved silently.
    std::array<QSlider*, kValueControls.size()> sliders{};
    std::array<QLabel*, kValueControls.size()> valueLabels{};
    std::array<VoiceBands, 2> voices{};
    StreamReport* levels = nullptr;
    SoundTrouble trouble = SoundTrouble::none;  // the last play's or stream end's
    std::vector<std::pair<const void*, std::function<void()>>> soundListeners;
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

// A value control's slider, the field that echoes it and the label beside
// the field, as found.
struct ValueWidgets {
    QSlider* slider;
    QDoubleSpinBox* field;
    QLabel* label;
};

using ValueWidgetList = std::array<ValueWidgets, kValueControls.size()>;

ValueWidgetList findValueWidgets(Finder& find) {
    ValueWidgetList found{};
    for (std::size_t i = 0; i < kValueControls.size(); ++i)
        found[i] = {find.get<QSlider>(kValueControls[i].sliderName),
                    find.get<QDoubleSpinBox>(kValueControls[i].fieldName),
                    find.get<QLabel>(kValueControls[i].labelName)};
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

// The buttons that send the controller an action, each from its click and
// from its mnemonic (Alt and the underlined letter).
struct ButtonRow {
    const char* name;
    Action action;
    toolkit::Button* SinewaveController::*outlet;  // nullptr: the controller has none
    // Play and Stop are greyed by the window only to show the state, so their
    // shortcuts act all the same; the sleep timer's are greyed by the
    // controller, whose actions expect them to be pressed only when offered.
    bool shortcutActsWhenGreyed;
    // Play: the output device is opened again first when it could not be
    // opened before (no server answered at wake-up; one may now), and a press
    // that starts nothing is told.
    bool starts;
};

inline constexpr std::array<ButtonRow, 4> kButtons{{
    {"playButton", &SinewaveController::run, nullptr, true, true},
    {"stopButton", &SinewaveController::stop, nullptr, true, false},
    {"startTrigger", &SinewaveController::timerStart, &SinewaveController::startTrigger, false, false},
    {"pauseTrigger", &SinewaveController::timerPause, &SinewaveController::pauseTrigger, false, false},
}};

using ButtonList = std::array<QAbstractButton*, kButtons.size()>;

ButtonList findButtons(Finder& find) {
    ButtonList found{};
    for (std::size_t i = 0; i < kButtons.size(); ++i) found[i] = find.get<QAbstractButton>(kButtons[i].name);
    return found;
}

QAbstractButton* buttonNamed(const ButtonList& buttons, std::string_view name) {
    for (std::size_t i = 0; i < kButtons.size(); ++i)
        if (kButtons[i].name == name) return buttons[i];
    return nullptr;
}

// Sends `action` to the controller, with the control's adapter as sender,
// whenever the control emits `signal`.
template <class Control, class Signal>
void sendAction(Control* control, Signal signal, SinewaveController& controller, Action action,
                Object* sender) {
    QObject::connect(control, signal, control, [&controller, action, sender] { (controller.*action)(sender); });
}

// A number typed into a field, once entered, moves the field's control,
// which then sends its action as if dragged. The field takes only what the
// control can be set to, and says so.
void moveControlFromField(QDoubleSpinBox* field, QSlider* control, const char* unit) {
    field->setDecimals(QtValueControl::decimals(*control));
    field->setRange(QtValueControl::valueAt(*control, control->minimum()),
                    QtValueControl::valueAt(*control, control->maximum()));
    field->setSingleStep(QtValueControl::valueAt(*control, control->singleStep()));  // arrow keys in the field
    toolkit::guardNumberField(*field, unit);
    QObject::connect(field, &QDoubleSpinBox::valueChanged, control, [control](double value) {
        control->setValue(QtValueControl::positionFor(*control, value));
    });
}

// A value control's slider takes its scale and start from the common table;
// its outlets point at its adapters; moving it sends the row's action; typing
// into its field moves it; it and its field say what they do.
void connectValueControl(ControlPanel::Parts& parts, const ValueControlRow& row, const ValueWidgets& widgets) {
    SinewaveController& c = parts.controller;
    const controls::ControlRow& control = row.tableRow();
    // Filled by themselves, so a handle that moves or a value that changes
    // repaints the slider or field alone, not the group box behind it.
    widgets.slider->setAutoFillBackground(true);
    toolkit::ignoreWheelUnlessFocused(*widgets.slider);
    widgets.field->setAutoFillBackground(true);
    toolkit::skipShaping(*widgets.field);  // its number follows a playing program
    QtValueControl::setScale(*widgets.slider, {control.decimals, control.range.min, control.range.max,
                                                control.singleStep, control.pageStep, control.start});
    c.*row.controlOutlet = parts.make<QtValueControl>(widgets.slider, &parts.windowAdapter);
    c.*row.fieldOutlet = parts.make<QtDisplayField>(widgets.field);
    sendAction(widgets.slider, &QSlider::valueChanged, c, row.action, c.*row.controlOutlet);
    moveControlFromField(widgets.field, widgets.slider, control.unit);
    explainValueControl(row, *widgets.slider, *widgets.field, *widgets.label);
}

void tellSoundChanged(const ControlPanel::Parts& parts) {
    for (const auto& [listener, changed] : parts.soundListeners) changed();
}

// Every control's value to the session through the controller, as a wake-up
// sends them.
void sendEveryControl(ControlPanel::Parts& parts) {
    SinewaveController& c = parts.controller;
    for (const ValueControlRow& row : kValueControls) (c.*row.action)(c.*row.controlOutlet);
}

// Opens the device as the wake-up did and sends every control's value again,
// since the carriers' increments depend on the device's sample rate.
void setUpAgain(ControlPanel::Parts& parts) {
    parts.session.setup();
    if (parts.session.initialized()) sendEveryControl(parts);
}

using MovedControls = std::array<bool, kValueControls.size()>;

bool wasMoved(const ControlPanel::Parts& parts, const MovedControls& moved, const QSlider* slider) {
    const auto at = std::ranges::find(parts.sliders, slider);
    return at != parts.sliders.end() && moved[static_cast<std::size_t>(at - parts.sliders.begin())];
}

// After controls were moved without a word: what shows their values follows.
void showWhatFollowsTheControls(ControlPanel::Parts& parts, const MovedControls& moved) {
    for (const VoiceBands& voice : parts.voices)
        if (wasMoved(parts, moved, voice.carrierControl) || wasMoved(parts, moved, voice.offsetControl))
            showVoiceBands(voice);
    for (std::size_t i = 0; i < kValueControls.size(); ++i)
        if (moved[i] && kValueControls[i].peakOf) showPeak(kValueControls[i], *parts.sliders[i], *parts.valueLabels[i]);
}

// A button's click sends the row's action; after it the window shows whether
// the sound plays. Its mnemonic does what a click does (everything connected
// to the click, the program section's and the fade-out's too), at once and in
// the order pressed: through a shortcut of the window's own rather than the
// button's, which would click a moment later and let quick presses overtake
// one another. A shortcut acts as if the person had left the field they were
// typing in.
void connectButton(ControlPanel::Parts& parts, const ButtonRow& row, QAbstractButton* button) {
    SinewaveController& c = parts.controller;
    Object* sender = row.outlet ? c.*row.outlet : parts.make<QtButton>(button);
    const Action action = row.action;
    const bool starts = row.starts;
    auto send = [&parts, action, sender, starts] {
        if (starts && !parts.session.initialized()) setUpAgain(parts);
        (parts.controller.*action)(sender);
        parts.playState->refresh();
        if (starts) parts.trouble = parts.session.playing() ? SoundTrouble::none : SoundTrouble::didNotStart;
        tellSoundChanged(parts);
    };
    QObject::connect(button, &QAbstractButton::clicked, button, send);

    const QKeySequence mnemonic = QKeySequence::mnemonic(button->text());
    if (mnemonic.isEmpty()) return;
    button->setShortcut(QKeySequence());
    auto* shortcut = new QShortcut(mnemonic, parts.window.get());
    shortcut->setWhatsThis(button->accessibleName());  // what the shortcut list says it does
    const bool actsWhenGreyed = row.shortcutActsWhenGreyed;
    QObject::connect(shortcut, &QShortcut::activated, button, [button, actsWhenGreyed] {
        toolkit::commitFocusedField();
        if (actsWhenGreyed || button->isEnabled()) emit button->clicked(button->isChecked());
    });
}

}  // namespace

std::unique_ptr<QWidget> ControlPanel::createWindow() {
    installAccessibleWindow();  // before any control is given Qt's own account
    auto window = std::make_unique<QWidget>();
    Ui::SinewaveWindow().setupUi(window.get());
    return window;
}

std::unique_ptr<ControlPanel> ControlPanel::connect(std::unique_ptr<QWidget> window,
                                                    std::vector<std::string>& problems,
                                                    StreamReport* levels) {
    // Every control the outlets and actions name, looked up before anything
    // is connected, so a broken description is reported in full.
    const std::size_t problemsBefore = problems.size();
    Finder find(*window, problems);
    const ValueWidgetList valueWidgets = findValueWidgets(find);
    auto* timerDelay = find.get<QSpinBox>("timerDelay");
    const ButtonList buttons = findButtons(find);
    const VoiceBands voiceOne = findVoiceBands(find, valueWidgets, "");
    const VoiceBands voiceTwo = findVoiceBands(find, valueWidgets, "Two");
    auto* levelMeterLeft = find.get<LevelMeter>("levelMeterLeft");
    auto* levelMeterRight = find.get<LevelMeter>("levelMeterRight");
    auto* programBox = find.get<QGroupBox>("programBox");
    auto* sleepTimerBox = find.get<QGroupBox>("sleepTimerBox");
    auto* fadeOutCheck = find.get<QCheckBox>("fadeOutCheck");
    auto* fadeLength = find.get<QComboBox>("fadeLength");
    auto* timeLeft = find.get<QLabel>("sleepTimeLeft");
    auto* stopsAt = find.get<QLabel>("sleepStopsAt");
    if (problems.size() != problemsBefore) return nullptr;

    auto parts = std::make_unique<Parts>(std::move(window));
    SinewaveController& c = parts->controller;
    c.oscillator = &parts->session;
    for (std::size_t i = 0; i < kValueControls.size(); ++i)
        connectValueControl(*parts, kValueControls[i], valueWidgets[i]);

    // The program section before play and stop: a program's start must be
    // in the session before the controller starts the sound.
    const auto sliders = each(valueWidgets, &ValueWidgets::slider);
    parts->sliders = sliders;
    parts->valueLabels = each(valueWidgets, &ValueWidgets::label);
    ControlPanel::Parts& held = *parts;  // stays put: the handlers keep it
    parts->programs.emplace(ProgramSectionWidgets{programBox, sliders, each(valueWidgets, &ValueWidgets::field),
                                                  buttonNamed(buttons, "playButton"),
                                                  buttonNamed(buttons, "stopButton")},
                            parts->session,
                            ProgramSectionHooks{[&held] { sendEveryControl(held); },
                                                [&held](const auto& moved) { showWhatFollowsTheControls(held, moved); },
                                                [&held] {
                                                    held.meter->pollAlong();
                                                    held.playState->refreshAlong();
                                                }});

    // The sleep timer's outlets; then play, stop and the timer's buttons,
    // with what the window shows of the sound's state and the meter, which
    // polls from the moment the sound starts; after the timer's, its fade-out.
    c.timerDelay = parts->make<QtIntegerField>(timerDelay);
    timerDelay->setKeyboardTracking(false);  // like every field: taken on Enter or on leaving
    toolkit::guardNumberField(*timerDelay, "min");
    for (std::size_t i = 0; i < kButtons.size(); ++i)
        if (kButtons[i].outlet) c.*kButtons[i].outlet = parts->make<QtButton>(buttons[i]);
    OutputMeter& meter = parts->meter.emplace(levels, *levelMeterLeft, *levelMeterRight);
    parts->levels = levels;
    parts->playState.emplace(
        parts->session, c, levels, meter, *buttonNamed(buttons, "playButton"), *buttonNamed(buttons, "stopButton"),
        PlayState::Handlers{[&held](StreamEnd why) {
                                held.trouble = why == StreamEnd::kDeviceWentAway ? SoundTrouble::deviceWentAway
                                                                                 : SoundTrouble::serverWentAway;
                                tellSoundChanged(held);
                            },
                            [&held] { tellSoundChanged(held); }});
    for (std::size_t i = 0; i < kButtons.size(); ++i) connectButton(*parts, kButtons[i], buttons[i]);
    parts->fade.emplace(SleepFadeWidgets{fadeOutCheck, fadeLength, sleepTimerBox, timerDelay,
                                         buttonNamed(buttons, "startTrigger"), buttonNamed(buttons, "pauseTrigger")},
                        parts->session);
    parts->clock.emplace(SleepTimerClockWidgets{timerDelay, timeLeft, stopsAt, buttonNamed(buttons, "startTrigger"),
                                                buttonNamed(buttons, "pauseTrigger")});

    // The window's own: read-outs and presets, and what the other controls say.
    parts->voices = {voiceOne, voiceTwo};
    connectVoiceBands(voiceOne);
    connectVoiceBands(voiceTwo);
    explainOtherControls(*parts->window);

    return std::unique_ptr<ControlPanel>(new ControlPanel(std::move(parts)));
}

std::unique_ptr<ControlPanel> ControlPanel::load(std::vector<std::string>& problems, StreamReport* levels) {
    return connect(createWindow(), problems, levels);
}

ControlPanel::ControlPanel(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
ControlPanel::~ControlPanel() = default;

QWidget& ControlPanel::window() { return *parts_->window; }
SoundSession& ControlPanel::session() { return parts_->session; }
SinewaveController& ControlPanel::controller() { return parts_->controller; }
ProgramSection& ControlPanel::programs() { return *parts_->programs; }

SoundState ControlPanel::sound() const {
    const SoundSession& session = parts_->session;
    const bool playing = session.playing() && (!parts_->levels || parts_->levels->streamRunning());
    if (session.initialized()) return {playing, parts_->trouble};
    return {playing, session.serverAnswered() ? SoundTrouble::noDevice : SoundTrouble::noServer};
}

void ControlPanel::whenSoundChanges(const void* listener, std::function<void()> changed) {
    auto& listeners = parts_->soundListeners;
    std::erase_if(listeners, [listener](const auto& entry) { return entry.first == listener; });
    if (changed) listeners.emplace_back(listener, std::move(changed));
}
