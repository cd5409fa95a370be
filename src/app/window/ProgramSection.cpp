#include "app/window/ProgramSection.h"

#include "program/BuiltInPrograms.h"
#include "common/ControlRanges.h"
#include "program/ProgramParser.h"
#include "app/window/ProgramPlot.h"
#include "app/window/WindowSeen.h"
#include "app/window/WindowSettings.h"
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
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

using program::Sound;
using State = ProgramPlayer::State;

namespace {

constexpr int kNoneIndex = 0;
int builtInsEnd() { return 1 + static_cast<int>(program::builtInPrograms().size()); }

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

// The list is read again as it opens: a file edited in place changes no folder.
class ProgramChoice final : public QComboBox {
public:
    std::function<void()> beforePopup;

    void showPopup() override {
        if (beforePopup) beforePopup();
        QComboBox::showPopup();
    }
};

// The person's own name as they wrote it, a long one shortened in the
// middle so it cannot widen the window; one that None or a built-in also
// shows is marked as theirs.
QString mineText(const program::UserProgram& mine, const QFontMetrics& metrics) {
    constexpr int kWidestInCharacters = 32;
    const QString name = QFile::decodeName(mine.name.c_str());
    bool shared = name.compare(QStringLiteral("None"), Qt::CaseInsensitive) == 0;
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms()) {
        const QString builtInName = QString::fromUtf8(builtIn.name.data(), static_cast<qsizetype>(builtIn.name.size()));
        shared = shared || name.compare(builtInName, Qt::CaseInsensitive) == 0 ||
                 name.compare(shownName(builtIn.name), Qt::CaseInsensitive) == 0;
    }
    const QString shown = metrics.elidedText(name, Qt::ElideMiddle, metrics.averageCharWidth() * kWidestInCharacters);
    return shared ? shown + " (mine)" : shown;
}

bool sameListing(const std::vector<program::UserProgram>& a, const std::vector<program::UserProgram>& b) {
    return std::ranges::equal(a, b, [](const program::UserProgram& x, const program::UserProgram& y) {
        return x.name == y.name && x.path == y.path && x.description == y.description;
    });
}

// The whole seconds a clock shows.
long long wholeSeconds(double seconds) {
    return seconds > 0.0 ? static_cast<long long>(std::floor(std::min(seconds, 1e12))) : 0;
}

// "12:34", or "1:02:03" from an hour on.
QString clockText(double seconds) {
    const long long whole = wholeSeconds(seconds);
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

// What the time and the time left show, in whole seconds: the texts change
// only when these do.
std::pair<long long, long long> clockSeconds(const program::Program& shown, double elapsed) {
    const std::optional<double> length = shown.lengthSeconds();
    return {wholeSeconds(elapsed), length ? wholeSeconds(*length - std::min(elapsed, *length)) : 0};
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
    : widgets_(widgets), hooks_(std::move(hooks)), session_(session), store_(program::userProgramsFolder()),
      player_(session, {[this] { widgets_.stopButton->click(); }, [this] { showState(); }, [this] { showTick(); }}),
      seenAgain_([this] {
          player_.tickSlowly(false);
          showState();
      }) {
    for (std::size_t i = 0; i < kValueControls.size(); ++i)
        decimals_[i] = toolkit::QtValueControl::decimals(*widgets_.sliders[i]);
    build();
    connectControls();
    showError({});
    showLoading();
    showDetails();
}

// Widgets made here rather than in the window description, so the section
// is one box the window places where it likes.
void ProgramSection::build() {
    auto* choice = new ProgramChoice;
    choice->beforePopup = [this] { listMine(); };
    choice_ = choice;
    choice_->setObjectName("programChoice");
    choice_->setAccessibleName("Program");
    choice_->setToolTip("None leaves the controls to you; while a program plays they follow it");
    choice_->addItem("None");
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms()) choice_->addItem(shownName(builtIn.name));
    toolkit::ignoreWheelUnlessFocused(*choice_);  // a scroll over the window must not change the program
    mineWatcher_ = new QFileSystemWatcher(choice_);
    watchMine();
    listMine();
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
    remaining_ = new QLabel;
    remaining_->setObjectName("programRemaining");
    remaining_->setAccessibleName("Program time left");
    // What changes as the program plays, every second or every set.
    for (QWidget* following : std::initializer_list<QWidget*>{setName_, voices_, time_, remaining_})
        toolkit::skipShaping(*following);
    pauseButton_ = programButton("P&ause", "pauseProgramButton", "Pause the program",
                                 "Stops the sound and holds the program's place; Play goes on from there "
                                 "(the Space bar on the plot too)");
    takeOverButton_ = programButton("Take o&ver", "takeOverButton", "Take the sound over",
                                    "The controls take what sounds now and play on as you move them");
    backButton_ = programButton("&Back to the program", "backToProgramButton", "Back to the program",
                                "The program plays on from where you took over");
    status_ = wrappingLabel("programStatus");
    loading_ = wrappingLabel("programLoading");
    error_ = wrappingLabel("programError");
    error_->setAccessibleName("Program error");
    QPalette errorColours = error_->palette();
    errorColours.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x20));
    error_->setPalette(errorColours);
    // An icon beside the text, so the error does not read as one more line.
    errorRow_ = new QWidget;
    errorRow_->setObjectName("programErrorRow");
    auto* errorIcon = new QLabel;
    errorIcon->setObjectName("programErrorIcon");
    const int iconSize = errorIcon->style()->pixelMetric(QStyle::PM_SmallIconSize);
    errorIcon->setPixmap(errorIcon->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(iconSize));
    errorIcon->setAccessibleName("Error");
    auto* errorLine = new QHBoxLayout(errorRow_);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->addWidget(errorIcon, 0, Qt::AlignTop);
    errorLine->addWidget(error_, 1);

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
    column->addWidget(plot_, 1);  // the spare height is the plot's
    column->addLayout(position);
    column->addLayout(buttons);
    column->addWidget(voices_);
    column->addWidget(status_);
    column->addWidget(loading_);
    column->addWidget(errorRow_);
    // Tab follows the column down: the plot, its buttons, then the voices.
    const std::array<QWidget*, 5> down{plot_, pauseButton_, takeOverButton_, backButton_, voices_};
    for (std::size_t i = 1; i < down.size(); ++i) QWidget::setTabOrder(down[i - 1], down[i]);
    auto* soundscapeRow = new QHBoxLayout;
    column->addLayout(soundscapeRow);
    soundscape_ = std::make_unique<SoundscapeChoice>(
        *soundscapeRow, session_,
        SoundscapeChoice::Hooks{[this] { soundscapeChanged(); },
                                [this](const std::string& why) { showError(why, "Soundscape not opened: "); }});
    files_ = std::make_unique<ProgramFiles>(
        *widgets_.box, [this] { return session_.sampleRate(); }, [this](ReadProgram& read) { arrived(read); });
}

int ProgramSection::firstMineIndex() const { return builtInsEnd() + 1; }  // after their separator

int ProgramSection::firstFileIndex() const {
    return mine_.empty() ? builtInsEnd() : firstMineIndex() + static_cast<int>(mine_.size());
}

void ProgramSection::listMine() {
    std::vector<program::UserProgram> listed = store_.list();
    const int current = choice_->currentIndex();
    const bool mineChosen = current >= firstMineIndex() && current < firstFileIndex();
    const bool fileChosen = current >= firstFileIndex();
    std::string chosenName;
    if (mineChosen) {
        // What plays stays listed while it is chosen, though its file has gone.
        const program::UserProgram& chosen = mine_[static_cast<std::size_t>(current - firstMineIndex())];
        chosenName = chosen.name;
        if (std::ranges::find(listed, chosen.name, &program::UserProgram::name) == listed.end())
            listed.insert(std::ranges::upper_bound(listed, chosen.name, {}, &program::UserProgram::name), chosen);
    }
    if (sameListing(listed, mine_)) return;
    // The same choice under new indices: nothing is chosen anew.
    const QSignalBlocker quiet(choice_);
    for (int stale = firstFileIndex() - builtInsEnd(); stale > 0; --stale) choice_->removeItem(builtInsEnd());
    mine_ = std::move(listed);
    if (!mine_.empty()) choice_->insertSeparator(builtInsEnd());
    for (std::size_t i = 0; i < mine_.size(); ++i) {
        const int at = firstMineIndex() + static_cast<int>(i);
        const program::UserProgram& mine = mine_[i];
        choice_->insertItem(at, mineText(mine, choice_->fontMetrics()));
        const QString about = mine.description.empty() ? QFile::decodeName(mine.path.c_str())
                                                       : QString::fromStdString(mine.description);
        choice_->setItemData(at, about, Qt::ToolTipRole);
        choice_->setItemData(at, about, Qt::AccessibleDescriptionRole);
    }
    if (mineChosen) {
        const auto chosen = std::ranges::find(mine_, chosenName, &program::UserProgram::name);
        choice_->setCurrentIndex(firstMineIndex() + static_cast<int>(chosen - mine_.begin()));
    } else {
        choice_->setCurrentIndex(fileChosen ? firstFileIndex() : current);
    }
}

// The folder, or while it is not there yet the nearest one above it that
// is, to see it made.
void ProgramSection::watchMine() {
    if (!mineWatcher_->directories().isEmpty()) mineWatcher_->removePaths(mineWatcher_->directories());
    if (store_.folder().empty()) return;
    std::filesystem::path folder(store_.folder());
    for (int up = 0; up < 3; ++up, folder = folder.parent_path()) {
        std::error_code ignored;
        if (!std::filesystem::is_directory(folder, ignored)) continue;
        mineWatcher_->addPath(QFile::decodeName(folder.c_str()));
        return;
    }
}

void ProgramSection::connectControls() {
    QObject::connect(choice_, &QComboBox::currentIndexChanged, choice_, [this](int index) { choose(index); });
    QObject::connect(mineWatcher_, &QFileSystemWatcher::directoryChanged, mineWatcher_, [this] {
        watchMine();
        listMine();
    });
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

void ProgramSection::openFile(const std::string& path) {
    files_->open(path);
    showLoading();
}

bool ProgramSection::chooseFile() {
    const bool chosen = files_->choose();
    showLoading();
    return chosen;
}

void ProgramSection::remember(WindowSettings& settings) {
    soundscape_->remember(settings, *widgets_.box->window());
    const std::string last = files_->remember(settings, *widgets_.box->window());
    if (!last.empty()) {
        files_->open(last, ReadProgram::Why::remembered);
        showLoading();
    }
}

void ProgramSection::arrived(ReadProgram& read) {
    showLoading();
    if (read.why == ReadProgram::Why::reread)
        reread(read);
    else
        opened(read);
}

void ProgramSection::opened(ReadProgram& read) {
    const bool playNow = std::exchange(playWhenRead_, false) && session_.playing();
    if (!read.program) {
        if (read.why == ReadProgram::Why::remembered) {
            files_->keepChosen(false);
            showError(read.error, "The program file open last time is gone, so None is chosen: ");
        } else {
            showError(read.error);
        }
        return;
    }
    const QString name = QFile::decodeName(std::filesystem::path(read.path).filename().string().c_str());
    // A tooltip is taken for rich text when it looks like it: the path is
    // made rich text that shows it as it is ("<b>x</b>.sbg" included).
    placeInChoice(name, Qt::convertFromPlainText(QFile::decodeName(read.path.c_str()), Qt::WhiteSpaceNoWrap));
    if (choice_->currentIndex() == firstFileIndex())
        choose(firstFileIndex());  // the index did not change: a new file in the same place
    else
        choice_->setCurrentIndex(firstFileIndex());
    if (playNow) play();
}

// The open file, changed on disk: in the choice, it plays on from the same
// seconds; one that now fails leaves the old one as it was, and says so.
void ProgramSection::reread(ReadProgram& read) {
    if (!read.program) {
        showError(read.error, "Not read again (the program before plays on): ");
        return;
    }
    showError({});
    if (choice_->currentIndex() != firstFileIndex()) return;
    player_.replaceKeepingPosition(*files_->program(), soundscapeFor(*files_->program(), files_->soundscape()));
    showChosen();
}

// A mix program's bank takes the new soundscape at once, from where it stands.
void ProgramSection::soundscapeChanged() {
    showError({});
    const program::Program* shown = player_.program();
    if (!shown || !player_.driving()) return;
    std::shared_ptr<voices::MixInput> own =
        choice_->currentIndex() >= firstFileIndex() ? files_->soundscape() : nullptr;
    player_.replaceKeepingPosition(*shown, soundscapeFor(*shown, own));
}

// The person's soundscape takes the place of the program's -m file: in its
// bank where it has mix voices, else mixed by the session.
std::shared_ptr<voices::MixInput> ProgramSection::soundscapeFor(const program::Program& chosen,
                                                                std::shared_ptr<voices::MixInput> own) const {
    if (!soundscape_->source()) return own;
    return chosen.hasMixLevels() ? soundscape_->source() : nullptr;
}

// One place for a file: the next one opened (or edited) takes it over.
void ProgramSection::placeInChoice(const QString& name, const QString& toolTip) {
    if (choice_->count() > firstFileIndex())
        choice_->setItemText(firstFileIndex(), name);
    else
        choice_->addItem(name);
    choice_->setItemData(firstFileIndex(), toolTip, Qt::ToolTipRole);
}

std::string ProgramSection::showEdited(const program::Program& edited, const std::string& name) {
    std::shared_ptr<voices::MixInput> soundscape;
    if (std::string refused = prepare(edited, soundscape); !refused.empty()) return refused;
    soundscape = soundscapeFor(edited, std::move(soundscape));
    files_->setEdited(edited, soundscape);
    {
        const QSignalBlocker quiet(choice_);  // not choose(): that would start it again from its start
        placeInChoice(QString::fromStdString(name), QStringLiteral("Being edited"));
        choice_->setCurrentIndex(firstFileIndex());
    }
    showError({});
    player_.replaceKeepingPosition(edited, std::move(soundscape));
    showChosen();
    return {};
}

void ProgramSection::pressPlay() { widgets_.playButton->click(); }

// The text of what is chosen, for the editor to start from: a built-in's,
// or the file of one of the person's own or of the opened one.
std::optional<ProgramSection::ChosenText> ProgramSection::chosenText() const {
    const int index = choice_->currentIndex();
    if (index > kNoneIndex && index < builtInsEnd()) {
        const program::BuiltInProgram& builtIn = program::builtInPrograms()[static_cast<std::size_t>(index - 1)];
        return ChosenText{std::string(builtIn.text), std::string(builtIn.name), {}};
    }
    std::string path;
    if (index >= firstMineIndex() && index < firstFileIndex())
        path = mine_[static_cast<std::size_t>(index - firstMineIndex())].path;
    else if (index >= firstFileIndex())
        path = files_->openPath();
    if (path.empty()) return {};
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray text = file.read(static_cast<qint64>(program::kMaxFileBytes));
    return ChosenText{text.toStdString(), std::filesystem::path(path).filename().string(), path};
}

// The person's settings are kept while programs have the controls, for None
// to give back.
void ProgramSection::play() {
    if (loadingFile()) {
        playWhenRead_ = true;
        showLoading();
        return;
    }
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
        chosen = files_->program();
        soundscape = files_->soundscape();
    } else if (index > kNoneIndex && index != builtInsEnd()) {
        // A built-in, or one of the person's own read as an opened file is.
        program::ParseResult parsed;
        if (index >= firstMineIndex()) {
            parsed = program::loadProgramFile(mine_[static_cast<std::size_t>(index - firstMineIndex())].path);
        } else {
            const program::BuiltInProgram& builtIn = program::builtInPrograms()[static_cast<std::size_t>(index - 1)];
            parsed = program::parseProgram(builtIn.text, std::string(builtIn.name) + ".sbg");
        }
        const std::string refused = parsed.program ? prepare(*parsed.program, soundscape) : parsed.error.text();
        if (!refused.empty()) {
            showError(refused);
            return;
        }
        chosen = std::move(parsed.program);
    }
    showError({});
    files_->keepChosen(index >= firstFileIndex());
    const bool none = !chosen;
    if (chosen) soundscape = soundscapeFor(*chosen, std::move(soundscape));
    player_.setProgram(std::move(chosen), std::move(soundscape));
    if (none) givePersonsSettingsBack();
    showChosen();
}

void ProgramSection::showChosen() {
    const program::Program* shown = player_.program();
    plot_->showProgram(shown);
    if (shown) holdTimeSize(*time_, *remaining_, *shown);
    description_->setText(shown ? descriptionText(*shown) : QString());
    showDetails();
}

// Silently, so nothing is sent on: the session plays the program itself.
// The sliders; their fields and what follows them next (showFields).
void ProgramSection::showSound(const Sound& sound) {
    const controls::Values values = program::controlValues(sound);
    for (std::size_t i = 0; i < kValueControls.size(); ++i) {
        const double value = values[i];
        if (!kValueControls[i].tableRow().range.contains(value)) continue;
        QSlider& slider = *widgets_.sliders[i];
        // Redrawn only when its handle moves on screen: a slide's every step
        // would cost the window a repaint a tick.
        const int position = toolkit::QtValueControl::positionFor(slider, value, decimals_[i]);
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
    if (!player_.program()) return;
    const State state = player_.state();
    const bool tookOver = state == State::TookOver;
    setTextIfNew(status_, statusText(state, player_.elapsedSeconds(), QString::fromStdString(leftOut_)));
    pauseButton_->setEnabled(player_.driving());
    takeOverButton_->setEnabled(player_.driving());
    takeOverButton_->setVisible(!tookOver);
    backButton_->setVisible(tookOver);
    mirror(true);
}

// A tick changes nothing but the position: the state and its buttons stand.
void ProgramSection::showTick() {
    if (player_.program()) mirror(false);
}

// What follows the sound: the set's name at every tick; the sliders, their
// fields, the plot's line and the other texts when the clock shows a new
// second, so that a slider and its number move together and the window
// repaints what follows a program in one pass a second; all of it at once
// after any other change (Play, a seek, the window seen again).
void ProgramSection::mirror(bool everything) {
    if (!windowSeen(*widgets_.box)) {
        if (player_.driving())
            tickSlowlyUntilSeen();
        else
            showFields();  // the sliders stand where the program left them
        return;
    }
    const program::Program& shown = *player_.program();
    const double elapsed = player_.elapsedSeconds();
    const std::string_view setName = shown.setNameAt(elapsed);
    if (everything || setName != shownSetName_) {
        shownSetName_ = setName;
        const QString set = QString::fromUtf8(setName.data(), static_cast<qsizetype>(setName.size()));
        setTextIfNew(setName_, set.isEmpty() ? QString() : "Set: " + set);
    }
    const std::pair<long long, long long> clock = clockSeconds(shown, elapsed);
    if (everything || clock != shownClock_) {
        shownClock_ = clock;
        if (player_.driving()) showSound(shown.soundAt(elapsed));
        plot_->showPosition(elapsed);
        showFields();
        setTextIfNew(time_, timeText(shown, elapsed));
        setTextIfNew(remaining_, remainingText(shown, elapsed));
        showVoices(shown, elapsed);
    }
    if (player_.driving() && hooks_.mirrored) hooks_.mirrored();
}

// Nothing is mirrored while nobody can see the window: the player need
// only notice a sound stopped by others.
void ProgramSection::tickSlowlyUntilSeen() {
    if (seenAgain_.waiting()) return;
    player_.tickSlowly(true);
    seenAgain_.wait(*widgets_.box);
}

// Item by item, so an unchanged line is left alone; a screen reader reads
// each as a list item. A changed or added line has the list lay itself out
// (its lines are of one size: no other is measured) at once, in this paint
// pass, rather than on its own timer a moment later in a pass of its own.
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

// Said as an error to a screen reader too, not as one more line of text.
void ProgramSection::showError(const std::string& text, const QString& lead) {
    lastError_ = text;
    const QString said = text.empty() ? QString() : lead + QString::fromStdString(text);
    error_->setText(said);
    error_->setAccessibleDescription(said.isEmpty() ? QString() : "Error: " + said);
    errorRow_->setVisible(!text.empty());
}

void ProgramSection::showLoading() {
    const std::string& path = files_->loading();
    QString text;
    if (!path.empty()) {
        text = "Reading " + QFile::decodeName(std::filesystem::path(path).filename().string().c_str()) + "…";
        if (playWhenRead_) text += " It plays once read.";
    }
    setTextIfNew(loading_, text);
    loading_->setVisible(!text.isEmpty());
}
