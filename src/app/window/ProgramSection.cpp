#include "app/window/ProgramSection.h"

#include "program/BuiltInPrograms.h"
#include "common/ControlRanges.h"
#include "program/ProgramParser.h"
#include "app/window/ProgramPlot.h"
#include "app/window/WindowSeen.h"
#include "platform/soundscape/SoundscapeSource.h"
#include "platform/toolkit/QtControls.h"
#include "platform/toolkit/SteadyLabel.h"
#include "platform/toolkit/WheelGuard.h"
#include "program/VoiceWords.h"
#include "session/SoundSession.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

using program::Sound;
using State = ProgramPlayer::State;

namespace {

constexpr int kNoneIndex = 0;

int firstFileIndex() { return 1 + static_cast<int>(program::builtInPrograms().size()); }

// Where a slider's handle stands on screen at a value, to the pixel.
int handlePixel(const QSlider& slider, int position) {
    const int span = slider.orientation() == Qt::Horizontal ? slider.width() : slider.height();
    return QStyle::sliderPositionFromValue(slider.minimum(), slider.maximum(), position, span,
                                           slider.invertedAppearance());
}

// "wind-down" reads "Wind down" in the choice.
QString shownName(std::string_view name) {
    QString shown = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).replace('-', ' ');
    if (!shown.isEmpty()) shown[0] = shown[0].toUpper();
    return shown;
}

// "12:34", or "1:02:03" from an hour on.
QString clockText(double seconds) {
    if (!(seconds > 0.0)) seconds = 0.0;
    const auto whole = static_cast<long long>(std::floor(std::min(seconds, 1e12)));
    const long long hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
    const QString mmss = QString("%1:%2").arg(minutes, hours ? 2 : 1, 10, QChar('0')).arg(rest, 2, 10, QChar('0'));
    return hours ? QString::number(hours) + ":" + mmss : mmss;
}

QString timeText(const program::Program& shown, double elapsed) {
    const std::optional<double> length = shown.lengthSeconds();
    return clockText(elapsed) + " / " + (length ? clockText(*length) : QStringLiteral("no end"));
}

// "21:50 left"; nothing for a program without an end.
QString remainingText(const program::Program& shown, double elapsed) {
    const std::optional<double> length = shown.lengthSeconds();
    return length ? clockText(*length - std::min(elapsed, *length)) + " left" : QString();
}

// The time at its widest: the end, or for a program without one a day in.
void holdTimeSize(QLabel& time, QLabel& remaining, const program::Program& shown) {
    toolkit::holdSizeFor(time, {timeText(shown, shown.lengthSeconds().value_or(24 * 3600.0 - 1.0))});
    toolkit::holdSizeFor(remaining, {remainingText(shown, 0.0)});
}

// The start of a voice's line: "binaural 400.0 Hz", "brown noise".
QString voiceName(const std::string& words) {
    const QString text = QString::fromStdString(words);
    const qsizetype end = text.indexOf(QRegularExpression("[:,]"));
    return end < 0 ? text : text.left(end);
}

// How many of a tone's values the controls hold at their limits; levels in
// tenths of full scale, as the controls show them.
int heldValues(const voices::Voice& tone) {
    return !controls::kCarrierHz.contains(tone.carrierHz) + !controls::kOffsetHz.contains(tone.beatHz) +
           !controls::kLoudnessTenths.contains(tone.amplitude * 10.0);
}

// What a take-over could not hand to the controls: tones past the first two,
// every sound that is neither a tone nor pink noise, and values beyond the
// controls' ranges (held at their limits).
QString leftOutText(const program::Program& shown, double seconds) {
    QStringList left;
    int tones = 0, held = 0;
    double pink = 0.0;
    for (const voices::Voice& voice : shown.voicesAt(seconds)) {
        const std::string words = program::describeVoice(voice);
        if (words.empty()) continue;
        if (voice.kind == voices::Kind::pink) {
            pink += voice.amplitude;
        } else if (voice.kind == voices::Kind::tone && tones < program::kVoiceCount) {
            ++tones;
            held += heldValues(voice);
        } else {
            left << voiceName(words);
        }
    }
    held += !controls::kNoiseTenths.contains(pink * 10.0);
    QString text = left.isEmpty() ? QString() : "Not in the controls: " + left.join(", ") + ".";
    if (held > 0)
        text += QString(text.isEmpty() ? "" : " ") +
                (held == 1 ? QStringLiteral("1 value is") : QString::number(held) + " values are") +
                " held at the controls' limits.";
    return text;
}

QString descriptionText(const program::Program& shown) {
    QStringList lines;
    for (const std::string& line : shown.descriptions()) lines << QString::fromStdString(line);
    return lines.join(' ');
}

QString statusText(State state, double held, const QString& leftOut) {
    switch (state) {
    case State::Idle: return QStringLiteral("Play starts the program.");
    case State::Driving:
        return QStringLiteral("Playing: the controls show what sounds. Pause holds the place; "
                              "Take over hands the sound to the controls.");
    case State::Paused: return "Paused at " + clockText(held) + ". Play goes on from there.";
    case State::Stopped: return QStringLiteral("Stopped. Play starts the program from its beginning.");
    case State::TookOver:
        return "You took over at " + clockText(held) + ": the controls play as they stand. " +
               (leftOut.isEmpty() ? QString() : leftOut + " ") + "Back to the program goes on from there.";
    case State::SoundStopped:
        return QStringLiteral("The sound stopped, and the program with it. Play starts it again.");
    case State::Ended: return QStringLiteral("The program has ended.");
    }
    return {};
}

void setTextIfNew(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

// Plain text: a file's description or name must not be read as markup.
QLabel* wrappingLabel(const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* programButton(const QString& text, const QString& name, const QString& accessible,
                           const QString& tip) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    button->setToolTip(tip);
    return button;
}

}  // namespace

ProgramSection::ProgramSection(const ProgramSectionWidgets& widgets, SoundSession& session,
                               ProgramSectionHooks hooks)
    : widgets_(widgets), hooks_(std::move(hooks)), session_(session),
      player_(session, {[this] { widgets_.stopButton->click(); }, [this] { showState(); }}) {
    build();
    connectControls();
    showError({});
    showDetails();
}

// Widgets made here rather than in the window description, so the section
// is one box the window places where it likes.
void ProgramSection::build() {
    choice_ = new QComboBox;
    choice_->setObjectName("programChoice");
    choice_->setAccessibleName("Program");
    choice_->setToolTip("None leaves the controls to you; while a program plays they follow it");
    choice_->addItem("None");
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms()) choice_->addItem(shownName(builtIn.name));
    toolkit::ignoreWheelUnlessFocused(*choice_);  // a scroll over the window must not change the program
    auto* open = new QPushButton("&Open\u2026");
    open->setObjectName("openProgramButton");
    open->setAccessibleName("Open a program file");
    openButton_ = open;

    description_ = wrappingLabel("programDescription");
    plot_ = new ProgramPlot;
    plot_->setObjectName("programPlot");
    setName_ = wrappingLabel("programSetName");
    // A list of fixed height: its lines change every tick of a fade, and the
    // layout around it (the plot above all) must not move with them.
    voices_ = new QListWidget;
    voices_->setObjectName("programVoices");
    voices_->setAccessibleName("Voices sounding now");
    voices_->setToolTip("Every voice the program sounds now, one a line");
    voices_->setSelectionMode(QAbstractItemView::NoSelection);
    voices_->setFixedHeight(voices_->fontMetrics().lineSpacing() * 4 + 2 * voices_->frameWidth() + 4);
    time_ = new QLabel;
    time_->setObjectName("programTime");
    time_->setAccessibleName("Program time, elapsed and total");
    remaining_ = new QLabel;
    remaining_->setObjectName("programRemaining");
    remaining_->setAccessibleName("Program time left");
    pauseButton_ = programButton("P&ause", "pauseProgramButton", "Pause the program",
                                 "Stops the sound and holds the program's place; Play goes on from there "
                                 "(the Space bar on the plot too)");
    takeOverButton_ = programButton("Take o&ver", "takeOverButton", "Take the sound over",
                                    "The controls take what sounds now and play on as you move them");
    backButton_ = programButton("&Back to the program", "backToProgramButton", "Back to the program",
                                "The program plays on from where you took over");
    status_ = wrappingLabel("programStatus");
    error_ = wrappingLabel("programError");

    auto* top = new QHBoxLayout;
    top->addWidget(choice_, 1);
    top->addWidget(openButton_);
    auto* position = new QHBoxLayout;
    position->addWidget(setName_, 1);
    position->addWidget(time_);
    position->addWidget(remaining_);
    auto* buttons = new QHBoxLayout;
    for (QAbstractButton* button : {pauseButton_, takeOverButton_, backButton_}) buttons->addWidget(button);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(widgets_.box);
    column->addLayout(top);
    column->addWidget(description_);
    column->addWidget(plot_);
    column->addLayout(position);
    column->addLayout(buttons);
    column->addWidget(voices_);
    column->addWidget(status_);
    column->addWidget(error_);
    // Tab follows the column down: the plot, its buttons, then the voices.
    const std::array<QWidget*, 5> down{plot_, pauseButton_, takeOverButton_, backButton_, voices_};
    for (std::size_t i = 1; i < down.size(); ++i) QWidget::setTabOrder(down[i - 1], down[i]);
}

void ProgramSection::connectControls() {
    QObject::connect(choice_, &QComboBox::currentIndexChanged, choice_, [this](int index) { choose(index); });
    QObject::connect(openButton_, &QAbstractButton::clicked, openButton_, [this] { chooseFile(); });
    QObject::connect(widgets_.playButton, &QAbstractButton::clicked, widgets_.playButton, [this] { play(); });
    QObject::connect(widgets_.stopButton, &QAbstractButton::clicked, widgets_.stopButton, [this] { player_.stop(); });
    QObject::connect(pauseButton_, &QAbstractButton::clicked, pauseButton_, [this] { player_.pause(); });
    QObject::connect(takeOverButton_, &QAbstractButton::clicked, takeOverButton_, [this] { takeOver(); });
    // As Play's shortcut does: Play is greyed while the controls sound.
    QObject::connect(backButton_, &QAbstractButton::clicked, backButton_,
                     [this] { emit widgets_.playButton->clicked(); });
    QObject::connect(plot_, &ProgramPlot::seekRequested, plot_, [this](double seconds) { player_.seek(seconds); });
    QObject::connect(plot_, &ProgramPlot::playPauseRequested, plot_, [this] {
        if (player_.driving())
            player_.pause();
        else
            emit widgets_.playButton->clicked();
    });
    // A person's hand on a control: a slider grabbed or moved, a field typed
    // into (its editor's text is edited before Enter moves the slider; the
    // field's own signals wait for Enter).
    for (QSlider* slider : widgets_.sliders) {
        QObject::connect(slider, &QSlider::sliderPressed, slider, [this] { personsMove(); });
        QObject::connect(slider, &QSlider::valueChanged, slider, [this] { personsMove(); });
    }
    for (QDoubleSpinBox* field : widgets_.fields)
        if (auto* editor = field->findChild<QLineEdit*>())
            QObject::connect(editor, &QLineEdit::textEdited, editor, [this] { personsMove(); });
}

bool ProgramSection::openFile(const std::string& path) {
    program::ParseResult loaded = program::loadProgramFile(path);
    if (!loaded.program) {
        showError(loaded.error.text());
        return false;
    }
    std::shared_ptr<voices::MixInput> soundscape;
    if (const std::string refused = prepare(*loaded.program, soundscape); !refused.empty()) {
        showError(refused);
        return false;
    }
    opened_ = std::move(loaded.program);
    openedSoundscape_ = std::move(soundscape);
    const QString name = QFile::decodeName(std::filesystem::path(path).filename().string().c_str());
    // One place for a file: the next one opened takes it over.
    if (choice_->count() > firstFileIndex())
        choice_->setItemText(firstFileIndex(), name);
    else
        choice_->addItem(name);
    choice_->setItemData(firstFileIndex(), QFile::decodeName(path.c_str()), Qt::ToolTipRole);
    if (choice_->currentIndex() == firstFileIndex())
        choose(firstFileIndex());  // the index did not change: a new file in the same place
    else
        choice_->setCurrentIndex(firstFileIndex());
    return true;
}

bool ProgramSection::chooseFile() {
    const QString path = QFileDialog::getOpenFileName(widgets_.box->window(), "Open a program", QString(),
                                                      "Sequence files (*.sbg);;All files (*)");
    return !path.isEmpty() && openFile(QFile::encodeName(path).toStdString());
}

// The person's settings are kept while programs have the controls, for None
// to give back.
void ProgramSection::play() {
    if (!player_.program() || player_.driving()) return;
    if (!personsPositions_) {
        auto& kept = personsPositions_.emplace();
        for (std::size_t i = 0; i < kValueControls.size(); ++i) kept[i] = widgets_.sliders[i]->value();
    }
    player_.play();
}

// Moved as a person would, so the controller sends them on as usual.
void ProgramSection::givePersonsSettingsBack() {
    if (!personsPositions_) return;
    givingBack_ = true;
    for (std::size_t i = 0; i < kValueControls.size(); ++i) widgets_.sliders[i]->setValue((*personsPositions_)[i]);
    givingBack_ = false;
    personsPositions_.reset();
}

void ProgramSection::choose(int index) {
    std::optional<program::Program> chosen;
    std::shared_ptr<voices::MixInput> soundscape;
    if (index >= firstFileIndex()) {
        chosen = opened_;
        soundscape = openedSoundscape_;
    } else if (index > kNoneIndex) {
        const program::BuiltInProgram& builtIn = program::builtInPrograms()[static_cast<std::size_t>(index - 1)];
        program::ParseResult parsed = program::parseProgram(builtIn.text, std::string(builtIn.name) + ".sbg");
        const std::string refused = parsed.program ? prepare(*parsed.program, soundscape) : parsed.error.text();
        if (!refused.empty()) {
            showError(refused);
            return;
        }
        chosen = std::move(parsed.program);
    }
    showError({});
    const bool none = !chosen;
    player_.setProgram(std::move(chosen), std::move(soundscape));
    if (none) givePersonsSettingsBack();
    const program::Program* shown = player_.program();
    plot_->showProgram(shown);
    if (shown) holdTimeSize(*time_, *remaining_, *shown);
    description_->setText(shown ? descriptionText(*shown) : QString());
    showDetails();
}

// Silently, so nothing is sent on: the session plays the program itself.
void ProgramSection::showSound() {
    const controls::Values values = program::controlValues(player_.sound());
    std::array<bool, kValueControls.size()> moved{};
    for (std::size_t i = 0; i < kValueControls.size(); ++i) {
        const double value = values[i];
        if (!kValueControls[i].tableRow().range.contains(value)) continue;
        QSlider& slider = *widgets_.sliders[i];
        QDoubleSpinBox& field = *widgets_.fields[i];
        // Redrawn only when its handle moves on screen, its field with it:
        // a slide's every step would cost the window a repaint a tick.
        const int position = toolkit::QtValueControl::positionFor(slider, value);
        if (handlePixel(slider, position) == handlePixel(slider, slider.value())) continue;
        const QSignalBlocker quietSlider(slider);
        const QSignalBlocker quietField(field);
        slider.setValue(position);
        field.setValue(toolkit::QtValueControl::valueAt(slider, position));
        moved[i] = true;
    }
    if (hooks_.controlsShown && std::ranges::find(moved, true) != moved.end()) hooks_.controlsShown(moved);
}

// While a program sounds, a touch of a control changes nothing it plays (the
// controls show it again at the next tick); with no program sounding, the
// controls hold the person's own settings from their move on.
void ProgramSection::personsMove() {
    if (givingBack_ || player_.driving()) return;
    personsPositions_.reset();
}

// The controls take what sounds now (already within their ranges),
// silently; then all of them go to the session as the person's, and the
// program's place is held for Back to the program.
void ProgramSection::takeOver() {
    if (!player_.driving()) return;
    const double at = player_.elapsedSeconds();
    const controls::Values values = program::controlValues(player_.program()->soundAt(at));
    std::array<bool, kValueControls.size()> moved{};
    for (std::size_t i = 0; i < kValueControls.size(); ++i) {
        QSlider& slider = *widgets_.sliders[i];
        QDoubleSpinBox& field = *widgets_.fields[i];
        const int position = toolkit::QtValueControl::positionFor(slider, values[i]);
        const QSignalBlocker quietSlider(slider);
        const QSignalBlocker quietField(field);
        moved[i] = slider.value() != position;
        slider.setValue(position);
        field.setValue(toolkit::QtValueControl::valueAt(slider, position));
    }
    if (hooks_.controlsShown) hooks_.controlsShown(moved);
    leftOut_ = leftOutText(*player_.program(), at).toStdString();
    if (hooks_.takeControls) hooks_.takeControls();
    player_.takeOver();
}

// With None there is nothing to show but the choice.
void ProgramSection::showDetails() {
    const bool shown = player_.program() != nullptr;
    for (QWidget* detail : std::initializer_list<QWidget*>{plot_, setName_, voices_, time_, status_, pauseButton_,
                                                           takeOverButton_})
        detail->setVisible(shown);
    backButton_->setVisible(false);  // until a take-over
    remaining_->setVisible(shown && player_.program()->lengthSeconds());
    description_->setVisible(shown && !description_->text().isEmpty());
    // The plot takes the window's spare height while a program is shown;
    // with None the box holds to its choice and gives the room back.
    QSizePolicy policy = widgets_.box->sizePolicy();
    policy.setVerticalPolicy(shown ? QSizePolicy::Preferred : QSizePolicy::Maximum);
    widgets_.box->setSizePolicy(policy);
    showState();
}

void ProgramSection::showState() {
    const program::Program* shown = player_.program();
    if (!shown) return;
    const State state = player_.state();
    const bool tookOver = state == State::TookOver;
    setTextIfNew(status_, statusText(state, player_.elapsedSeconds(), QString::fromStdString(leftOut_)));
    pauseButton_->setEnabled(player_.driving());
    takeOverButton_->setEnabled(player_.driving());
    takeOverButton_->setVisible(!tookOver);
    backButton_->setVisible(tookOver);
    if (!windowSeen(*widgets_.box)) return;
    if (player_.driving()) showSound();
    const double elapsed = player_.elapsedSeconds();
    plot_->showPosition(elapsed);
    setTextIfNew(time_, timeText(*shown, elapsed));
    setTextIfNew(remaining_, remainingText(*shown, elapsed));
    const std::string_view set = shown->setNameAt(elapsed);
    setTextIfNew(setName_, set.empty() ? QString() : "Set: " + QString::fromUtf8(set.data(), static_cast<qsizetype>(set.size())));
    showVoices(*shown, elapsed);
}

// Item by item, so an unchanged line is left alone; a screen reader reads
// each as a list item.
void ProgramSection::showVoices(const program::Program& shown, double seconds) {
    int row = 0;
    for (const voices::Voice& voice : shown.voicesAt(seconds)) {
        const std::string words = program::describeVoice(voice);
        if (words.empty()) continue;
        const QString text = QString::fromStdString(words);
        if (row < voices_->count()) {
            if (voices_->item(row)->text() != text) voices_->item(row)->setText(text);
        } else {
            voices_->addItem(text);
        }
        ++row;
    }
    while (voices_->count() > row) delete voices_->takeItem(voices_->count() - 1);
}

// Why the window cannot play `chosen` at the output rate, or empty; its
// soundscape opened at that rate.
std::string ProgramSection::prepare(const program::Program& chosen,
                                    std::shared_ptr<voices::MixInput>& soundscape) const {
    const double rate = session_.sampleRate() > 0.0 ? session_.sampleRate() : 48000.0;
    if (std::optional<std::string> refusal = chosen.refusalAt(rate)) return *refusal;
    if (chosen.soundscapePath().empty()) return {};
    soundscape::OpenedSoundscape opened =
        soundscape::SoundscapeSource::open(chosen.soundscapePath(), static_cast<std::uint32_t>(rate));
    if (!opened.source) return opened.error;
    soundscape = std::move(opened.source);
    return {};
}

void ProgramSection::showError(const std::string& text) {
    lastError_ = text;
    error_->setText(text.empty() ? QString() : "Not opened: " + QString::fromStdString(text));
    error_->setVisible(!text.empty());
}
