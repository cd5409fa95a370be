#include "app/window/ProgramSection.h"

#include "program/BuiltInPrograms.h"
#include "program/ProgramParser.h"
#include "app/window/ProgramPlot.h"
#include "app/window/WindowSeen.h"
#include "platform/soundscape/SoundscapeSource.h"
#include "platform/toolkit/QtControls.h"
#include "platform/toolkit/SteadyLabel.h"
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
// While a program plays, what it shows as text (the fields' numbers, the
// read-outs beside the controls, the voices' lines) follows every this many
// ticks, twice a second; the sliders and the plot every tick. Shaping and
// drawing text costs a tick more than everything else, and numbers that
// change ten times a second cannot be read anyway.
constexpr int kTicksPerTextsShown = 5;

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

// The time at its widest: the end, or for a program without one a day in.
void holdTimeSize(QLabel& time, const program::Program& shown) {
    toolkit::holdSizeFor(time, {timeText(shown, shown.lengthSeconds().value_or(24 * 3600.0 - 1.0))});
}

QString descriptionText(const program::Program& shown) {
    QStringList lines;
    for (const std::string& line : shown.descriptions()) lines << QString::fromStdString(line);
    return lines.join(' ');
}

QString statusText(State state) {
    switch (state) {
    case State::Idle: return QStringLiteral("Play starts the program.");
    case State::Driving: return QStringLiteral("Playing: the controls follow the program; moving one takes over.");
    case State::Stopped: return QStringLiteral("Stopped. Play starts the program from its beginning.");
    case State::TookOver:
        return QStringLiteral("You took over: the controls play as they stand. "
                              "Play starts the program again from its beginning.");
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

}  // namespace

ProgramSection::ProgramSection(const ProgramSectionWidgets& widgets, SoundSession& session,
                               ProgramSectionHooks hooks)
    : widgets_(widgets), hooks_(std::move(hooks)), session_(session),
      player_(session, {[this] { widgets_.stopButton->click(); }, [this] { showState(); }}), seenAgain_([this] {
          player_.tickSlowly(false);
          showState();
      }) {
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
    // One line each: a changed line lays the list out again without measuring every other.
    voices_->setUniformItemSizes(true);
    voices_->setFixedHeight(voices_->fontMetrics().lineSpacing() * 4 + 2 * voices_->frameWidth() + 4);
    time_ = new QLabel;
    time_->setObjectName("programTime");
    time_->setAccessibleName("Program time, elapsed and total");
    status_ = wrappingLabel("programStatus");
    error_ = wrappingLabel("programError");

    auto* top = new QHBoxLayout;
    top->addWidget(choice_, 1);
    top->addWidget(openButton_);
    auto* position = new QHBoxLayout;
    position->addWidget(setName_, 1);
    position->addWidget(time_);
    auto* column = new QVBoxLayout(widgets_.box);
    column->addLayout(top);
    column->addWidget(description_);
    column->addWidget(plot_);
    column->addLayout(position);
    column->addWidget(voices_);
    column->addWidget(status_);
    column->addWidget(error_);
}

void ProgramSection::connectControls() {
    QObject::connect(choice_, &QComboBox::currentIndexChanged, choice_, [this](int index) { choose(index); });
    QObject::connect(openButton_, &QAbstractButton::clicked, openButton_, [this] { chooseFile(); });
    QObject::connect(widgets_.playButton, &QAbstractButton::clicked, widgets_.playButton, [this] { play(); });
    QObject::connect(widgets_.stopButton, &QAbstractButton::clicked, widgets_.stopButton, [this] { player_.stop(); });
    // A person's hand on a control: a slider grabbed or moved, a field typed
    // into (its editor's text is edited before Enter moves the slider; the
    // field's own signals wait for Enter).
    for (QSlider* slider : widgets_.sliders) {
        QObject::connect(slider, &QSlider::sliderPressed, slider, [this] { takeOver(); });
        QObject::connect(slider, &QSlider::valueChanged, slider, [this] { takeOver(); });
    }
    for (QDoubleSpinBox* field : widgets_.fields)
        if (auto* editor = field->findChild<QLineEdit*>())
            QObject::connect(editor, &QLineEdit::textEdited, editor, [this] { takeOver(); });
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
    if (shown) holdTimeSize(*time_, *shown);
    description_->setText(shown ? descriptionText(*shown) : QString());
    showDetails();
}

// Silently, so nothing is sent on: the session plays the program itself.
// The sliders every tick; their fields and what follows them when texts
// are due (showFields).
void ProgramSection::showSound() {
    const controls::Values values = program::controlValues(player_.sound());
    for (std::size_t i = 0; i < kValueControls.size(); ++i) {
        const double value = values[i];
        if (!kValueControls[i].tableRow().range.contains(value)) continue;
        QSlider& slider = *widgets_.sliders[i];
        // Redrawn only when its handle moves on screen: a slide's every step
        // would cost the window a repaint a tick.
        const int position = toolkit::QtValueControl::positionFor(slider, value);
        if (handlePixel(slider, position) == handlePixel(slider, slider.value())) continue;
        const QSignalBlocker quietSlider(slider);
        slider.setValue(position);
        fieldsBehind_[i] = true;
    }
}

// The fields of the sliders moved since, at their sliders' values.
void ProgramSection::showFields() {
    if (std::ranges::find(fieldsBehind_, true) == fieldsBehind_.end()) return;
    for (std::size_t i = 0; i < kValueControls.size(); ++i) {
        if (!fieldsBehind_[i]) continue;
        QDoubleSpinBox& field = *widgets_.fields[i];
        const QSignalBlocker quietField(field);
        field.setValue(toolkit::QtValueControl::valueAt(*widgets_.sliders[i], widgets_.sliders[i]->value()));
    }
    const std::array<bool, kValueControls.size()> moved = fieldsBehind_;
    fieldsBehind_ = {};
    if (hooks_.controlsShown) hooks_.controlsShown(moved);
}

// From a person's move on, the controls hold their settings again, and the
// sound plays what they show.
void ProgramSection::takeOver() {
    if (givingBack_) return;
    personsPositions_.reset();
    if (!player_.driving()) return;
    if (hooks_.takeControls) hooks_.takeControls();
    player_.takeOver();
}

// With None there is nothing to show but the choice.
void ProgramSection::showDetails() {
    const bool shown = player_.program() != nullptr;
    for (QWidget* detail : std::initializer_list<QWidget*>{plot_, setName_, voices_, time_, status_})
        detail->setVisible(shown);
    description_->setVisible(shown && !description_->text().isEmpty());
    showState();
}

void ProgramSection::showState() {
    const program::Program* shown = player_.program();
    if (!shown) return;
    setTextIfNew(status_, statusText(player_.state()));
    const bool textsDue = this->textsDue();
    if (!windowSeen(*widgets_.box)) {
        if (player_.driving())
            tickSlowlyUntilSeen();
        else
            showFields();  // the sliders stand where the program left them
        return;
    }
    if (player_.driving()) showSound();
    if (textsDue) showFields();
    const double elapsed = player_.elapsedSeconds();
    plot_->showPosition(elapsed);
    setTextIfNew(time_, timeText(*shown, elapsed));
    const std::string_view set = shown->setNameAt(elapsed);
    setTextIfNew(setName_, set.empty() ? QString() : "Set: " + QString::fromUtf8(set.data(), static_cast<qsizetype>(set.size())));
    if (textsDue) showVoices(*shown, elapsed);
    if (player_.driving() && hooks_.mirrored) hooks_.mirrored();
}

// Nothing is mirrored while nobody can see the window: the player need
// only notice a sound stopped by others.
void ProgramSection::tickSlowlyUntilSeen() {
    if (seenAgain_.waiting()) return;
    player_.tickSlowly(true);
    seenAgain_.wait(*widgets_.box);
}

// At every change but a playing program's ticks, at its Play, and at every
// fifth tick after.
bool ProgramSection::textsDue() {
    if (!player_.driving()) {
        ticksSinceTextsShown_ = kTicksPerTextsShown - 1;
        return true;
    }
    if (++ticksSinceTextsShown_ < kTicksPerTextsShown) return false;
    ticksSinceTextsShown_ = 0;
    return true;
}

// Item by item, so an unchanged line is left alone; a screen reader reads
// each as a list item. A changed list is laid out at once, not on the
// list's own timer a moment later, so the window paints once a tick.
void ProgramSection::showVoices(const program::Program& shown, double seconds) {
    int row = 0;
    bool changed = false;
    for (const voices::Voice& voice : shown.voicesAt(seconds)) {
        const std::string words = program::describeVoice(voice);
        if (words.empty()) continue;
        const QString text = QString::fromStdString(words);
        if (row >= voices_->count()) {
            voices_->addItem(text);
            changed = true;
        } else if (voices_->item(row)->text() != text) {
            voices_->item(row)->setText(text);
            changed = true;
        }
        ++row;
    }
    while (voices_->count() > row) {
        delete voices_->takeItem(voices_->count() - 1);
        changed = true;
    }
    if (changed) voices_->doItemsLayout();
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
