/*
 * Edits a sequence program as text, tables and a draggable plot, all kept on one document. Edits
 * from the controls go through change, which pushes a whole-document undo command; pushing,
 * undoing and redoing all end in showDocument and then showText, which checks the text, refills
 * the fields and the plot and, while playing, passes the new program to the window's section.
 * model_ is the document that edits work on, and document_ is a reading of the same text from
 * which the fields are filled. showing_ is true while fields are being filled, so that their
 * signals are not taken for edits.
 */
#include "app/editor/ProgramEditor.h"

#include "program/UserPrograms.h"
#include "app/window/ProgramPlot.h"
#include "app/window/ProgramSection.h"
#include "platform/toolkit/NumberField.h"
#include "program/BuiltInPrograms.h"
#include "program/Drafts.h"
#include "program/PlotModel.h"
#include "program/ProgramParser.h"
#include "program/SequenceDocument.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QUndoCommand>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

using editor::SequenceText;
using editor::VoiceWord;

namespace {

// Seconds between two calls of followPlay: the line moves ten times a second.
constexpr double kFollowSeconds = 0.1;  // the plot's position line while it plays
constexpr double kBeatStep = 0.5;       // Hz an arrow key moves a beat
constexpr double kCarrierStep = 1.0;
constexpr double kLevelStep = 1.0;
constexpr double kDragCarrierPerPixel = 1.0;
constexpr double kDragLevelPerPixel = 0.5;
// Both serve as QUndoCommand ids. Qt offers a command for merging only to one with the same id,
// and never when the id is -1, which the other edits use.
constexpr int kTypingEdit = 1;  // undo commands that merge while they continue
constexpr int kDragEdit = 2;

// One edit: the whole document before and after, so undo needs no inverse
// of each kind of edit and the document keeps what its edited lines were.
// Typing and dragging merge into one step while they go on.
class DocumentCommand final : public QUndoCommand {
public:
    using Show = std::function<void(const program::SequenceDocument&)>;
    DocumentCommand(Show show, program::SequenceDocument before, program::SequenceDocument after, const QString& what,
                    int mergeKind, int serial)
        : QUndoCommand(what), show_(std::move(show)), before_(std::move(before)), after_(std::move(after)),
          mergeKind_(mergeKind), serial_(serial) {}

    int id() const override { return mergeKind_; }
    // The cast holds because the stack passes in only commands with this one's id, and
    // DocumentCommand is the only kind pushed. The serial separates two runs of typing, or two
    // drags, that share an id. Merging keeps the first before_ and takes the latest after_, so one
    // undo goes back to where the run began.
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const DocumentCommand*>(other);
        if (next->serial_ != serial_) return false;
        after_ = next->after_;
        return true;
    }
    // Showing a document pushes nothing, so undo and redo can call it without adding to the stack.
    void undo() override { show_(before_); }
    void redo() override { show_(after_); }

private:
    Show show_;
    program::SequenceDocument before_, after_;
    int mergeKind_;
    int serial_;
};

// A voice word in the document's fields, read as a set of one would be.
std::optional<program::VoiceFields> fieldsOf(const std::string& word) {
    const program::SequenceDocument one = program::SequenceDocument::fromText("x: " + word + "\n");
    // Anything that does not read back as exactly one set with one voice gives nothing, and
    // setVoice then refuses the edit instead of storing half of it.
    if (one.sets().size() != 1 || one.sets()[0].voices.size() != 1) return {};
    return one.sets()[0].voices[0];
}

program::StepFields stepFieldsOf(const editor::TimeLine& line) {
    program::StepFields step;
    step.time = line.time;
    step.name = line.name;
    // Fades are a pair, the first character for the way in and the second for the way out. Any
    // other length counts as none given; applyTimeLineFields turns away a single character before
    // it gets here.
    step.hasFades = line.fades.size() == 2;
    if (step.hasFades) {
        step.fadeIn = line.fades[0];
        step.fadeOut = line.fades[1];
    }
    step.transition = line.slide;
    return step;
}

// One row of the kind list. The prefix matters only for noise, where it tells three rows of the
// same form apart.
struct KindRow {
    const char* label;
    VoiceWord::Form form;
    const char* prefix;
};
// The row number is also the index in the voiceKind_ box: kindIndex goes from a voice to a row and
// voiceFromFields from the row back to a form and prefix. The last row must stay last, as
// kindIndex falls back on it.
constexpr KindRow kKinds[] = {
    {"Binaural or plain tone", VoiceWord::Form::tone, ""},
    {"Isochronic tone", VoiceWord::Form::isochronic, ""},
    {"Pink noise", VoiceWord::Form::noise, "pink"},
    {"White noise", VoiceWord::Form::noise, "white"},
    {"Brown noise", VoiceWord::Form::noise, "brown"},
    {"Empty position", VoiceWord::Form::silent, ""},
    {"Other (edit it in the text)", VoiceWord::Form::other, ""},
};

// The prefix is compared for noise alone, so a tone with a waveform prefix is still row 0. Noise
// with the prefix white gives row 3; noise with a prefix not in the table gives the last row, to
// be edited as text.
int kindIndex(const VoiceWord& voice) {
    for (int i = 0; i < static_cast<int>(std::size(kKinds)); ++i)
        if (kKinds[i].form == voice.form && (voice.form != VoiceWord::Form::noise || voice.prefix == kKinds[i].prefix))
            return i;
    return static_cast<int>(std::size(kKinds)) - 1;
}

struct Generator {
    const char* label;
    const char* shape;  // after -p
};
// These follow the built-in programs in the start list in this order, and generatedText turns the
// list index back into a row here. The part of the label after the colon becomes the program's
// name.
constexpr Generator kGenerators[] = {{"Generated: drop", "drop"}, {"Generated: sigmoid", "sigmoid"},
                                     {"Generated: slide", "slide"}};
// The letters and kTargetHz run side by side: index 4 is the letter e and 2.0 Hz. The letter goes
// into the generated line and the number into its heading and the choice, so the two must keep the
// same length and order.
constexpr char kTargets[] = "abcdefghijkl";
// startFromChoice recognises this entry by its text, not by its index, so the label added to the
// list and the one compared must be this same constant.
constexpr const char* kWindowsProgram = "The program chosen in the window";
constexpr const char* kTargetHz[] = {"4.4", "3.7", "3.1", "2.5", "2.0", "1.5",
                                     "1.2", "0.9", "0.7", "0.5", "0.4", "0.3"};

// Makes a field without a parent; the layout it is put into gives it one. The range is set here,
// before any caller sets a value, because a spin box clamps what it is given to its current range.
QDoubleSpinBox* numberField(const QString& name, const QString& accessible, double low, double high, int decimals,
                            const QString& unit) {
    auto* field = new QDoubleSpinBox;
    field->setObjectName(name);
    field->setAccessibleName(accessible);
    field->setRange(low, high);
    field->setDecimals(decimals);
    field->setKeyboardTracking(false);  // taken on Enter or on leaving, as every field of the window
    toolkit::guardNumberField(*field, unit);
    return field;
}

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// ok tells a file that could not be opened from one that is empty: both return an empty string,
// but an empty file sets ok to true and opens as an empty program.
std::string readFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    return ok ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// A tone's beat is shown without its sign, which only says which ear is higher, while the beat
// field keeps it. Noise, empty positions and other words have no carrier to describe and are given
// as written.
QString describeVoice(const VoiceWord& voice) {
    switch (voice.form) {
    case VoiceWord::Form::tone:
        return QStringLiteral("beat %1 Hz, carrier %2 Hz, level %3")
            .arg(fromStd(editor::numberWord(std::fabs(voice.beatHz))), fromStd(editor::numberWord(voice.carrierHz)),
                 fromStd(editor::numberWord(voice.level)));
    case VoiceWord::Form::isochronic:
        return QStringLiteral("pulse %1 Hz, carrier %2 Hz, level %3")
            .arg(fromStd(editor::numberWord(voice.beatHz)), fromStd(editor::numberWord(voice.carrierHz)),
                 fromStd(editor::numberWord(voice.level)));
    default: return fromStd(voice.written);
    }
}

}  // namespace

ProgramEditor::ProgramEditor(ProgramSection& section, QWidget* parent) : QMainWindow(parent), section_(section) {
    setObjectName("programEditor");
    setAccessibleName("Program editor");
    // The order matters: connectFields connects widgets that build made, and showText fills them
    // and also enables writeOut_, which buildMenus makes. The first showText runs with an empty
    // text and so brings each field to its disabled, empty state.
    build();
    buildMenus();
    connectFields();
    qApp->installEventFilter(this);
    setAttribute(Qt::WA_QuitOnClose, false);  // closing the window quits, with the editor open or not
    showText(std::string());
    showTitle();
}

// The stack's clearing on its way out is no edit: no draft is dropped.
ProgramEditor::~ProgramEditor() {
    QObject::disconnect(&undo_, nullptr, this, nullptr);
    // The filter sits on the application, which outlives this window, and the timer calls
    // followPlay on this object. Both are let go before the members they use are destroyed.
    qApp->removeEventFilter(this);
    follow_.invalidate();
}

namespace {
bool isUndo(const QKeyEvent& key) { return key.matches(QKeySequence::Undo); }
// The platform's own redo key may be another one, such as Ctrl+Y, so Ctrl+Shift+Z is tested by
// hand as well.
bool isRedo(const QKeyEvent& key) {
    return key.matches(QKeySequence::Redo) ||
           (key.key() == Qt::Key_Z && key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier));
}
}  // namespace

// Ctrl+Z and Ctrl+Shift+Z are the editor's in every one of its fields too
// (a field would undo only its own typing): the fields do not take them
// as their own shortcut, and the keys go to the editor's undo.
bool ProgramEditor::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the events of the whole application. The type is tested first because the
    // cast to a key event below holds only for key events, and the window test then leaves the
    // keys of other windows alone.
    const bool shortcut = event->type() == QEvent::ShortcutOverride, press = event->type() == QEvent::KeyPress;
    if (!shortcut && !press) return QMainWindow::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (!widget || widget->window() != this || !(isUndo(key) || isRedo(key)))
        return QMainWindow::eventFilter(watched, event);
    if (shortcut) {
        event->accept();  // it comes back as a key press, to the filter
        return true;
    }
    // Number fields report a typed value only once it is taken, so a value still being typed is
    // settled before the undo. Otherwise it could arrive afterwards as a new edit and cut off the
    // redo steps.
    toolkit::commitFocusedField();
    if (isUndo(key))
        undo_.undo();
    else
        undo_.redo();
    return true;
}

// The plot gets twice the spare height of the tables, and the left side three parts of the width
// to the text's two.
void ProgramEditor::build() {
    auto* left = new QWidget;
    auto* column = new QVBoxLayout(left);
    column->addWidget(buildStart());
    column->addWidget(buildJourney(), 2);
    auto* tables = new QHBoxLayout;
    tables->addWidget(buildSets());
    tables->addWidget(buildTimeLines());
    column->addLayout(tables, 1);

    auto* split = new QSplitter;
    split->addWidget(left);
    split->addWidget(buildText());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    setCentralWidget(split);

    // say writes here, and drafts, checks and playing all report through say, so the label has to
    // exist before the constructor's first showText.
    status_ = new QLabel;
    status_->setObjectName("editorStatus");
    status_->setAccessibleName("Editor status");
    status_->setWordWrap(true);
    statusBar()->addWidget(status_, 1);
}

QWidget* ProgramEditor::buildStart() {
    auto* box = new QGroupBox("Start from");
    startChoice_ = new QComboBox;
    startChoice_->setObjectName("editorStartChoice");
    startChoice_->setAccessibleName("Start from");
    // The order of this list is relied on elsewhere: 0 is empty, then the built-in programs, then
    // the generators, then the window's program. With five built-ins, 1 to 5 are those, 6 to 8 the
    // generators and 9 the window's program. startFromChoice, generatedText and the handler that
    // shows the generator fields all count from it.
    startChoice_->addItem("None (empty)");
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms())
        startChoice_->addItem("Built-in: " + fromStd(std::string(builtIn.name)));
    for (const Generator& generator : kGenerators) startChoice_->addItem(generator.label);
    startChoice_->addItem(kWindowsProgram);
    auto* begin = new QPushButton("&Start");
    begin->setObjectName("editorStartButton");
    begin->setAccessibleName("Start a new program from the choice");
    QObject::connect(begin, &QPushButton::clicked, this, [this] { startFromChoice(); });

    generatorFields_ = new QWidget;
    auto* fields = new QHBoxLayout(generatorFields_);
    fields->setContentsMargins(0, 0, 0, 0);
    generatorMinutes_ = numberField("generatorMinutes", "Generated program's length", 1, 600, 0, "min");
    generatorMinutes_->setValue(30);
    generatorLevel_ = numberField("generatorLevel", "Generated tone's level", 0, 100, 1, "");
    generatorLevel_->setValue(20);
    generatorTarget_ = new QComboBox;
    generatorTarget_->setObjectName("generatorTarget");
    generatorTarget_->setAccessibleName("Beat the drop ends on");
    // One entry for each letter of kTargets, in the same order. The preselected index 4 is
    // therefore 2.0 Hz.
    for (int i = 0; i < 12; ++i) generatorTarget_->addItem(QStringLiteral("%1 Hz").arg(kTargetHz[i]));
    generatorTarget_->setCurrentIndex(4);
    generatorCarrier_ = numberField("generatorCarrier", "Slide's starting carrier", 20, 1500, 1, "Hz");
    generatorCarrier_->setValue(200);
    generatorBeat_ = numberField("generatorBeat", "Slide's beat", 0, 100, 2, "Hz");
    generatorBeat_->setValue(10);
    const auto labelled = [&](const QString& text, QWidget* field) {
        auto* label = new QLabel(text);
        label->setBuddy(field);
        fields->addWidget(label);
        fields->addWidget(field);
    };
    labelled("Length (min)", generatorMinutes_);
    labelled("Level (0-100)", generatorLevel_);
    labelled("Ends on", generatorTarget_);
    labelled("Carrier (Hz)", generatorCarrier_);
    labelled("Beat (Hz)", generatorBeat_);

    auto* layout = new QVBoxLayout(box);
    auto* row = new QHBoxLayout;
    row->addWidget(startChoice_, 1);
    row->addWidget(begin);
    layout->addLayout(row);
    layout->addWidget(generatorFields_);
    // Shown again by the handler in connectFields once a generated entry is chosen; the list
    // starts on the empty program, which needs none of these fields.
    generatorFields_->hide();
    return box;
}

QWidget* ProgramEditor::buildJourney() {
    auto* box = new QGroupBox("Journey");
    plot_ = new ProgramPlot;
    plot_->setObjectName("editorPlot");
    plot_->setAccessibleName("Program journey");
    plot_->setToolTip("Each dot is a voice at a step: drag it, or choose it with Left and Right and move it with Up "
                      "and Down. Shift with the arrows, or a click beside the dots, moves where it plays.");
    quantityChoice_ = new QComboBox;
    quantityChoice_->setObjectName("dragQuantity");
    quantityChoice_->setAccessibleName("What dragging a point moves");
    quantityChoice_->addItems({"Beat", "Carrier", "Level"});
    snapChoice_ = new QComboBox;
    snapChoice_->setObjectName("snapChoice");
    snapChoice_->setAccessibleName("New steps snap to");
    snapChoice_->addItems({"Whole minutes", "Whole seconds"});
    auto* add = new QPushButton("&Add step at position");
    add->setObjectName("addStepButton");
    add->setAccessibleName("Add a step at the position");
    auto* remove = new QPushButton("&Remove step");
    remove->setObjectName("removeStepButton");
    remove->setAccessibleName("Remove the chosen point's step");
    auto* play = new QPushButton("&Play from position");
    play->setObjectName("editorPlayButton");
    play->setAccessibleName("Play the edited program from the position");
    // The position and the chosen point are read from the plot at the click, not when the button
    // is made.
    QObject::connect(add, &QPushButton::clicked, this, [this] { addStepAt(plot_->positionSeconds()); });
    QObject::connect(remove, &QPushButton::clicked, this, [this] { removeStepOf(plot_->chosenPoint()); });
    // In this function play is the button, so the method has to be named through this.
    QObject::connect(play, &QPushButton::clicked, this, [this] { this->play(); });

    auto* row = new QHBoxLayout;
    auto* moves = new QLabel("&Moves");
    moves->setBuddy(quantityChoice_);
    auto* snaps = new QLabel("S&nap to");
    snaps->setBuddy(snapChoice_);
    row->addWidget(moves);
    row->addWidget(quantityChoice_);
    row->addWidget(snaps);
    row->addWidget(snapChoice_);
    row->addStretch(1);
    row->addWidget(add);
    row->addWidget(remove);
    row->addWidget(play);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(plot_, 1);
    layout->addLayout(row);
    return box;
}

QWidget* ProgramEditor::buildSets() {
    auto* box = new QGroupBox("Tone sets");
    setChoice_ = new QComboBox;
    setChoice_->setObjectName("toneSetChoice");
    setChoice_->setAccessibleName("Tone set");
    voices_ = new QTableWidget(0, 2);
    voices_->setObjectName("toneSetVoices");
    voices_->setAccessibleName("Voices of the tone set");
    voices_->setHorizontalHeaderLabels({"Voice", "Kind"});
    voices_->horizontalHeader()->setStretchLastSection(true);
    voices_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    voices_->setSelectionBehavior(QAbstractItemView::SelectRows);
    voices_->setSelectionMode(QAbstractItemView::SingleSelection);
    voiceKind_ = new QComboBox;
    voiceKind_->setObjectName("voiceKind");
    voiceKind_->setAccessibleName("Voice kind");
    for (const KindRow& kind : kKinds) voiceKind_->addItem(kind.label);
    carrier_ = numberField("voiceCarrier", "Voice carrier", 0, 20000, 2, "Hz");
    beat_ = numberField("voiceBeat", "Voice beat (negative: right ear higher)", -1000, 1000, 2, "Hz");
    level_ = numberField("voiceLevel", "Voice level", 0, 100, 2, "");
    auto* add = new QPushButton("Add &voice");
    add->setObjectName("addVoiceButton");
    add->setAccessibleName("Add a voice to the tone set");
    QObject::connect(add, &QPushButton::clicked, this, [this] {
        // The set is looked up afresh at each click, since an edit replaces document_ and may have
        // removed or renamed the set.
        const std::optional<editor::SetLine> set = document_.set(setChoice_->currentText().toStdString());
        if (!set) return;
        VoiceWord tone{VoiceWord::Form::tone, {}, 200.0, 10.0, 10.0, {}};
        // A set that holds only the empty position "-" has it replaced by the new tone, at
        // position 0. Otherwise the position is one past the last voice, which setVoice takes as
        // an append: with three voices the tone goes to position 3 and row 3 is selected. The row
        // exists by then, as the edit has already refilled the table.
        const std::size_t position = set->words.size() == 1 && set->words.front() == "-" ? 0 : set->words.size();
        if (setVoice(set->name, position, tone)) voices_->selectRow(static_cast<int>(position));
    });

    auto* copy = new QPushButton("Cop&y set");
    copy->setObjectName("copySetButton");
    copy->setAccessibleName("Add a copy of the tone set");
    QObject::connect(copy, &QPushButton::clicked, this, [this] { copySet(setChoice_->currentText().toStdString()); });
    auto* remove = new QPushButton("Remove set");
    remove->setObjectName("removeSetButton");
    remove->setAccessibleName("Remove the tone set");
    QObject::connect(remove, &QPushButton::clicked, this,
                     [this] { removeSet(setChoice_->currentText().toStdString()); });

    auto* form = new QFormLayout;
    form->addRow("&Kind", voiceKind_);
    form->addRow("&Carrier (Hz)", carrier_);
    form->addRow("&Beat (Hz)", beat_);
    form->addRow("&Level (0-100)", level_);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(setChoice_);
    layout->addWidget(voices_, 1);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(copy);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
    return box;
}

QWidget* ProgramEditor::buildTimeLines() {
    auto* box = new QGroupBox("Time lines");
    timeLines_ = new QTableWidget(0, 5);
    timeLines_->setObjectName("timeLines");
    timeLines_->setAccessibleName("Time lines");
    timeLines_->setHorizontalHeaderLabels({"Time", "Fades", "Set or block", "Slide", "Where"});
    timeLines_->horizontalHeader()->setStretchLastSection(true);
    timeLines_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    timeLines_->setSelectionBehavior(QAbstractItemView::SelectRows);
    timeLines_->setSelectionMode(QAbstractItemView::SingleSelection);
    lineTime_ = new QLineEdit;
    lineTime_->setObjectName("timeLineTime");
    lineTime_->setAccessibleName("Time line's time");
    lineTime_->setToolTip("NOW, hh:mm, hh:mm:ss or +hh:mm[:ss] after the last absolute time");
    // markField puts the complaint in the tool tip while the field is wrong. The usual words are
    // kept in this property so that it can bring them back.
    lineTime_->setProperty("usualTip", lineTime_->toolTip());
    lineFades_ = new QLineEdit;
    lineFades_->setObjectName("timeLineFades");
    lineFades_->setAccessibleName("Time line's fades");
    lineFades_->setToolTip("Two characters: in < - =, out > - =; empty for the default");
    lineFades_->setMaxLength(2);
    lineFades_->setProperty("usualTip", lineFades_->toolTip());
    lineSet_ = new QComboBox;
    lineSet_->setObjectName("timeLineSet");
    lineSet_->setAccessibleName("Time line's set or block");
    lineSlide_ = new QCheckBox("Slide to the next line (->)");
    lineSlide_->setObjectName("timeLineSlide");
    lineSlide_->setAccessibleName("Time line slides to the next");
    auto* form = new QFormLayout;
    form->addRow("&Time", lineTime_);
    form->addRow("Fa&des", lineFades_);
    form->addRow("Set &or block", lineSet_);
    form->addRow(lineSlide_);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(timeLines_, 1);
    layout->addLayout(form);
    return box;
}

QWidget* ProgramEditor::buildText() {
    auto* box = new QGroupBox("Sequence text, as it will be saved");
    textView_ = new QPlainTextEdit;
    textView_->setUndoRedoEnabled(false);  // the editor's undo, for every kind of edit
    textView_->setObjectName("sequenceText");
    textView_->setAccessibleName("Sequence text");
    textView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textView_->setTabChangesFocus(true);  // so the keyboard can leave it
    QFont fixed(QStringLiteral("monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    textView_->setFont(fixed);
    // A whole line of most files.
    textView_->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QLatin1Char('x')) * 48);
    errorList_ = new QListWidget;
    errorList_->setObjectName("sequenceErrors");
    errorList_->setAccessibleName("Errors by line");
    // Room for about four lines of errors; more of them scroll, so a text with many errors does
    // not squeeze the text view.
    errorList_->setMaximumHeight(errorList_->fontMetrics().lineSpacing() * 4 + 8);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(textView_, 1);
    layout->addWidget(errorList_);
    return box;
}

void ProgramEditor::buildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Open\u2026", QKeySequence::Open, this, [this] {
        const QString chosen = QFileDialog::getOpenFileName(this, "Open a program", QString(),
                                                            "Sequence files (*.sbg);;All files (*)");
        // Paths are held as bytes in the file system's encoding, in std::string. encodeName makes
        // them from what a dialog returns, and decodeName turns them back wherever one is shown.
        if (!chosen.isEmpty()) openFile(QFile::encodeName(chosen).toStdString());
    });
    file->addAction("&Save", QKeySequence::Save, this, [this] { save(); });
    file->addAction("Save &as\u2026", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this, [this] { saveAs(); });
    file->addSeparator();
    file->addAction("&Close", QKeySequence::Close, this, [this] { close(); });
    QMenu* edit = menuBar()->addMenu("&Edit");
    // When a widget of this window has the focus, eventFilter takes these keys first. It accepts
    // the shortcut override, which keeps the action from firing too, so one press undoes one step.
    // The actions serve the menu and show the keys there.
    QAction* undo = undo_.createUndoAction(this, "&Undo");
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = undo_.createRedoAction(this, "&Redo");
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    edit->addAction(undo);
    edit->addAction(redo);
    QMenu* journey = menuBar()->addMenu("&Journey");
    journey->addAction("&Play from position", QKeySequence(Qt::CTRL | Qt::Key_P), this, [this] { this->play(); });
    journey->addAction("&Add step at position", QKeySequence(Qt::CTRL | Qt::Key_T), this,
                       [this] { addStepAt(plot_->positionSeconds()); });
    journey->addAction("&Remove chosen step", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), this,
                       [this] { removeStepOf(plot_->chosenPoint()); });
    // Kept as a member because showText enables it only while the document holds a generated
    // program.
    writeOut_ = journey->addAction("&Write out as tone sets and time lines", this, [this] { writeOutGenerated(); });
    journey->addAction("Go to the &journey", QKeySequence(Qt::CTRL | Qt::Key_1), this, [this] { plot_->setFocus(); });
    journey->addAction("Go to the &text", QKeySequence(Qt::CTRL | Qt::Key_2), this, [this] { textView_->setFocus(); });
}

void ProgramEditor::connectFields() {
    // Runs after each push, undo and redo, and when the clean mark moves. One edit may cause both
    // signals; the second run just writes the same draft under the same id, or discards it again.
    const auto keep = [this] {
        keepDraft();
        showTitle();
    };
    QObject::connect(&undo_, &QUndoStack::indexChanged, this, keep);
    QObject::connect(&undo_, &QUndoStack::cleanChanged, this, keep);
    QObject::connect(startChoice_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The generators begin right after the empty entry and the built-in programs, so with five
        // built-ins the first is at index 6.
        const int firstGenerated = 1 + static_cast<int>(program::builtInPrograms().size());
        generatorFields_->setVisible(index >= firstGenerated &&
                                     index < firstGenerated + static_cast<int>(std::size(kGenerators)));
    });
    QObject::connect(textView_, &QPlainTextEdit::textChanged, this, [this] {
        // showText also sets the text, under showing_. Without this test an undo would come back
        // as a new typing edit.
        if (!showing_) edit(textView_->toPlainText().toStdString(), "Typing", kTypingEdit);
    });
    QObject::connect(errorList_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // Lines count from 1 in the errors and from 0 in the text's blocks. The entry that says
        // there are no errors carries no number, which reads as 0, so activating it does nothing.
        const int line = item->data(Qt::UserRole).toInt();
        if (line <= 0) return;
        QTextCursor at(textView_->document()->findBlockByNumber(line - 1));
        textView_->setTextCursor(at);
        textView_->setFocus();
    });
    QObject::connect(setChoice_, &QComboBox::currentIndexChanged, this, [this] {
        if (!showing_) showSets();
    });
    QObject::connect(voices_, &QTableWidget::currentCellChanged, this, [this] {
        if (!showing_) showVoice();
    });
    QObject::connect(voiceKind_, &QComboBox::currentIndexChanged, this, [this] { applyVoiceFields(); });
    // These signals also come when showVoice sets the values; applyVoiceFields returns at once in
    // that case because showing_ is true.
    for (QDoubleSpinBox* field : {carrier_, beat_, level_})
        QObject::connect(field, &QDoubleSpinBox::valueChanged, this, [this] { applyVoiceFields(); });
    QObject::connect(timeLines_, &QTableWidget::currentCellChanged, this, [this] {
        if (!showing_) showTimeLine();
    });
    // editingFinished comes on Enter and on leaving the field, even when nothing was altered. An
    // edit that leaves the text the same is dropped in change, so just passing through the field
    // makes no undo step.
    QObject::connect(lineTime_, &QLineEdit::editingFinished, this, [this] { applyTimeLineFields(); });
    QObject::connect(lineFades_, &QLineEdit::editingFinished, this, [this] { applyTimeLineFields(); });
    // activated comes only when the person picks an entry, so refilling the list in showTimeLines
    // does not set it off.
    QObject::connect(lineSet_, &QComboBox::activated, this, [this] { applyTimeLineFields(); });
    QObject::connect(lineSlide_, &QCheckBox::toggled, this, [this] { applyTimeLineFields(); });
    // The index is cast straight to the enum, so the entries of this box must stand in the order
    // of the enum's values. The same holds for the snap box below.
    QObject::connect(quantityChoice_, &QComboBox::currentIndexChanged, this,
                     [this](int index) { quantity_ = static_cast<Quantity>(index); });
    QObject::connect(snapChoice_, &QComboBox::currentIndexChanged, this,
                     [this](int index) { snap_ = static_cast<Snap>(index); });
    QObject::connect(plot_, &ProgramPlot::pointChosen, this, [this](int index) { showPointInFields(index); });
    QObject::connect(plot_, &ProgramPlot::pointNudged, this,
                     [this](int index, int steps) { nudgePoint(index, steps); });
    QObject::connect(plot_, &ProgramPlot::pointDragged, this,
                     [this](int index, double beatHz, int pixelsUp) { dragPoint(index, beatHz, pixelsUp); });
    // Ends the drag: the next pointDragged takes a new starting voice and a new serial, so it
    // becomes an undo step of its own.
    QObject::connect(plot_, &ProgramPlot::pointDropped, this, [this] { dragStart_.reset(); });
    QObject::connect(plot_, &ProgramPlot::seekRequested, this, [this](double seconds) { moveTo(seconds); });
}

// ---- the document ---------------------------------------------------------

// Unsaved work in the document it replaces keeps its draft; the new one gets its own.
void ProgramEditor::start(const std::string& text, const std::string& path, const QString& name) {
    if (modified()) draftId_ = program::DraftStore::newId();
    path_ = path;
    name_ = name;
    // Cleared before the edit, because the edit ends in hearEdit: opening another program must not
    // replace the one that is sounding.
    live_ = false;
    edit(text, "Start from " + name);
    // The edit above leaves the stack unclean, which writes a draft for a moment. Marking it clean
    // sets off keepDraft again, which discards that draft: a program just opened holds no unsaved
    // work. The step itself stays, so undo goes back to the document that was replaced.
    undo_.setClean();
    showTitle();
}

// Goes by the list's order, index 0 first, and by the label for the window's program, which stands
// after the generators. What is left after the built-in programs is a generator.
void ProgramEditor::startFromChoice() {
    const int index = startChoice_->currentIndex();
    const auto builtIns = program::builtInPrograms();
    if (index == 0) return start(std::string(), {}, "Untitled");
    if (startChoice_->currentText() == kWindowsProgram) {
        const std::optional<ProgramSection::ChosenText> chosen = section_.chosenText();
        if (!chosen) return say("The window has no program chosen but this one.");
        return start(chosen->text, chosen->path, fromStd(chosen->name));
    }
    if (index <= static_cast<int>(builtIns.size())) {
        const program::BuiltInProgram& builtIn = builtIns[static_cast<std::size_t>(index - 1)];
        // A copy: saving it writes a program of the person's own.
        return start(std::string(builtIn.text), {}, fromStd(std::string(builtIn.name)));
    }
    // The name is what follows the colon in the label: "Generated: drop" gives "drop".
    start(generatedText(), {}, startChoice_->currentText().section(": ", 1));
}

std::string ProgramEditor::generatedText() const {
    // Turns the list index into a row of kGenerators: with five built-ins, index 7 gives 7 - 1 - 5
    // = 1, the sigmoid. The clamp keeps the row inside the table for any other index.
    const int index = startChoice_->currentIndex() - 1 - static_cast<int>(program::builtInPrograms().size());
    const Generator& generator = kGenerators[std::clamp(index, 0, static_cast<int>(std::size(kGenerators)) - 1)];
    const std::string minutes = editor::numberWord(generatorMinutes_->value());
    const std::string level = editor::numberWord(generatorLevel_->value());
    const std::string shape = generator.shape;
    // The slide takes a carrier and a beat from their fields, the other shapes a target letter.
    // With the carrier at 200, the beat at 10, 30 minutes and level 20 the line is "-p slide t30
    // 200+10/20", when numberWord writes whole numbers plainly.
    if (shape == "slide")
        return "## A slide: the carrier falls to half the beat over " + minutes + " minutes.\n-p slide t" + minutes +
               " " + editor::numberWord(generatorCarrier_->value()) + "+" +
               editor::numberWord(generatorBeat_->value()) + "/" + level + "\n";
    const char target = kTargets[std::clamp(generatorTarget_->currentIndex(), 0, 11)];
    // The target is a letter in the line and a frequency in the heading. With 30 minutes, level 20
    // and target index 4, a drop gives "-p drop t30,0,0 00es/20" under a heading that names 2.0
    // Hz.
    return "## A " + shape + " from 10 Hz to " + kTargetHz[target - 'a'] + " Hz over " + minutes + " minutes.\n-p " +
           shape + " t" + minutes + ",0,0 00" + target + "s/" + level + "\n";
}

// A file that cannot be read leaves the present document, its undo steps and its draft as they
// were: start is reached only with a text in hand.
bool ProgramEditor::openFile(const std::string& path) {
    bool ok = false;
    const std::string text = readFile(path, ok);
    if (!ok) {
        say("Could not read " + QFile::decodeName(path.c_str()));
        return false;
    }
    start(text, path, QFile::decodeName(std::filesystem::path(path).filename().string().c_str()));
    return true;
}

// The newest draft; the editor goes on keeping it under its own id, so
// saving drops it.
bool ProgramEditor::takeDraft() {
    const std::vector<program::Draft> drafts = program::DraftStore().list();
    if (drafts.empty()) return false;
    const program::Draft& draft = drafts.front();
    // keepDraft writes "new" as the origin of a program that has no file, so only an origin
    // beginning with a slash is taken for a path. The others open as Untitled, and saving them
    // asks for a name.
    const bool fromFile = draft.origin.starts_with('/');
    path_ = fromFile ? draft.origin : std::string();
    name_ = fromFile ? QFile::decodeName(std::filesystem::path(draft.origin).filename().string().c_str())
                     : QStringLiteral("Untitled");
    draftId_ = draft.id;
    // Unsaved still, from a clean start: it is written nowhere but in the draft.
    undo_.clear();
    edit(draft.text, "Unsaved work from the last time");
    say("Unsaved work from the last time, kept as a draft: save it to keep it.");
    return true;
}

// For edits that arrive as a whole text: typing, opening, starting and drafts. Edits of one voice
// or step change a copy of model_ and go to change directly, so the document keeps what it knows
// of its lines.
void ProgramEditor::edit(const std::string& text, const QString& what, int mergeKind) {
    if (text == model_.text()) return;
    change(program::SequenceDocument::fromText(text), what, mergeKind);
}

void ProgramEditor::change(program::SequenceDocument after, const QString& what, int mergeKind) {
    // An edit that leaves the text the same makes no undo step and does not set the unsaved mark.
    if (after.text() == model_.text()) return;
    // Any edit other than typing ends the current run of typing. Type a word, drag a point, undo
    // the drag and type again: the first typing command is on top of the stack once more, but the
    // new serial keeps the two runs apart.
    if (mergeKind != kTypingEdit) ++typingSerial_;
    const int serial = mergeKind == kDragEdit ? dragSerial_ : typingSerial_;
    // push runs redo at once, so showDocument has already put the new document in model_ when this
    // returns. Callers rely on it: writeOutGenerated reads the new document's notes right after,
    // and copySet selects the new name in the refilled list. The command takes its own copy of the
    // old model_.
    undo_.push(new DocumentCommand([this](const program::SequenceDocument& shown) { showDocument(shown); }, model_,
                                   std::move(after), what, mergeKind, serial));
}

void ProgramEditor::showDocument(const program::SequenceDocument& shown) {
    model_ = shown;
    showText(model_.text());
}

// Where the document keeps the time line written on `line` (from 0).
std::optional<program::StepPlace> ProgramEditor::placeOfLine(int line) const {
    const auto& steps = model_.steps();
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].line == line + 1) return program::StepPlace{-1, i};
    const auto& blocks = model_.blocks();
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (std::size_t i = 0; i < blocks[b].steps.size(); ++i)
            if (blocks[b].steps[i].line == line + 1) return program::StepPlace{static_cast<int>(b), i};
    return {};
}

// What every edit, undo and redo comes to: the text shown, checked, read
// into the fields and the plot, and heard where it plays.
void ProgramEditor::showText(const std::string& text) {
    document_ = SequenceText(text);
    // Each show method sets this flag and clears it again itself; it is not nested. It must be
    // cleared before the next show method is called, since that one would leave it false for the
    // rest of this one.
    showing_ = true;
    // While the person types, the view already holds this text. Setting it again would move the
    // cursor and the scroll position at each key, so it is set only when it differs, as after an
    // undo or an edit in the tables.
    if (textView_->toPlainText().toStdString() != text) {
        const int at = textView_->textCursor().position();
        textView_->setPlainText(fromStd(text));
        QTextCursor cursor = textView_->textCursor();
        // setPlainText puts the cursor at the start, so the old place is restored, held inside the
        // new text. characterCount includes the end of the last paragraph, hence one less: a text
        // of 5 characters counts 6, and the last place is 5.
        cursor.setPosition(std::min(at, static_cast<int>(textView_->document()->characterCount()) - 1));
        textView_->setTextCursor(cursor);
    }
    showing_ = false;
    // check comes first, because showPoints and hearEdit go by the errors_ and program_ it leaves.
    check();
    showSets();
    showTimeLines();
    showPoints();
    writeOut_->setEnabled(model_.generated().has_value());
    hearEdit();
}

// The name that the parser and the window's section are given: the file's own, or the program's
// name with the ending added, as in Untitled.sbg.
std::string ProgramEditor::programName() const {
    return path_.empty() ? name_.toStdString() + ".sbg" : std::filesystem::path(path_).filename().string();
}

// The reader's verdict and every line the document could not read, by
// line; the plot keeps the last program that played.
void ProgramEditor::check() {
    errors_.clear();
    const std::string text = document_.text();
    for (const program::LineMessage& message : program::SequenceDocument::fromText(text).check())
        errors_.push_back({message.line, fromStd(message.message)});
    program::ParseResult parsed = program::parseProgram(text, programName());
    // program_ is replaced only when the text parses, so it may be older than the text. Having a
    // program therefore does not mean the text plays: code that needs that tests errors_.empty()
    // as well. The plot's position is read before the new program is shown and set again after, so
    // the line stays where it was.
    if (parsed.program) {
        program_ = std::move(parsed.program);
        const double at = plot_->positionSeconds();
        plot_->showProgram(&*program_);
        plot_->showPosition(at);
    } else if (errors_.empty()) {
        // The parser's own message is used only when the document's check found nothing, so that
        // one mistake is not listed twice.
        errors_.push_back({parsed.error.line, fromStd(parsed.error.message)});
    }
    showErrors();
}

// Listed by line and marked in the text; the plot keeps the last program
// that played, so a half-typed line does not empty it.
void ProgramEditor::showErrors() {
    errorList_->clear();
    QList<QTextEdit::ExtraSelection> marks;
    for (const LineError& error : errors_) {
        const QString text = error.line > 0 ? QStringLiteral("Line %1: %2").arg(error.line).arg(error.message)
                                            : error.message;
        auto* item = new QListWidgetItem(text, errorList_);
        item->setData(Qt::UserRole, error.line);
        // An error without a line of its own is listed but marks nothing in the text.
        if (error.line <= 0) continue;
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(textView_->document()->findBlockByNumber(error.line - 1));
        mark.format.setBackground(QColor(0xff, 0xd0, 0xd0));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        mark.format.setToolTip(text);
        marks.push_back(mark);
    }
    if (errors_.empty()) errorList_->addItem("No errors: it plays as written.");
    textView_->setExtraSelections(marks);
    // Gives a screen reader the first error on the text itself, without a visit to the list. Item
    // 0 exists here because the list has at least the entry that says there are no errors.
    textView_->setAccessibleDescription(errors_.empty() ? QString() : errorList_->item(0)->text());
}

void ProgramEditor::showSets() {
    const std::vector<editor::SetLine> sets = document_.sets();
    const QString chosen = setChoice_->currentText();
    showing_ = true;
    setChoice_->clear();
    for (const editor::SetLine& set : sets) setChoice_->addItem(fromStd(set.name));
    // The set is found again by name, since its index may shift when one is added or removed. If
    // the name is gone, the first set is chosen.
    setChoice_->setCurrentIndex(std::max(setChoice_->findText(chosen), 0));
    const std::optional<editor::SetLine> set = document_.set(setChoice_->currentText().toStdString());
    // Read before the row count changes, as shrinking the table can move the current row. It is
    // then held within the new count: row 3 of a set cut to two voices becomes row 1, and -1
    // becomes 0.
    const int row = voices_->currentRow();
    voices_->setRowCount(set ? static_cast<int>(set->words.size()) : 0);
    for (int i = 0; set && i < static_cast<int>(set->words.size()); ++i) {
        const VoiceWord voice = editor::readVoiceWord(set->words[static_cast<std::size_t>(i)]);
        voices_->setItem(i, 0, new QTableWidgetItem(fromStd(voice.written)));
        voices_->setItem(i, 1, new QTableWidgetItem(kKinds[kindIndex(voice)].label));
    }
    if (voices_->rowCount() > 0) voices_->setCurrentCell(std::clamp(row, 0, voices_->rowCount() - 1), 0);
    showing_ = false;
    showVoice();
}

void ProgramEditor::showVoice() {
    const std::optional<editor::SetLine> set = document_.set(setChoice_->currentText().toStdString());
    const int row = voices_->currentRow();
    const bool chosen = set && row >= 0 && row < static_cast<int>(set->words.size());
    // Without a chosen row a default voice fills the fields, which are disabled.
    const VoiceWord voice = chosen ? editor::readVoiceWord(set->words[static_cast<std::size_t>(row)]) : VoiceWord{};
    showing_ = true;
    voiceKind_->setEnabled(chosen);
    voiceKind_->setCurrentIndex(kindIndex(voice));
    // Carrier and beat are open only to voices that have a carrier, the level also to noise. An
    // empty position, or a word the fields cannot express, leaves all three disabled.
    carrier_->setEnabled(chosen && voice.hasCarrier());
    beat_->setEnabled(chosen && voice.hasCarrier());
    level_->setEnabled(chosen && voice.form != VoiceWord::Form::silent && voice.form != VoiceWord::Form::other);
    carrier_->setValue(voice.carrierHz);
    beat_->setValue(voice.beatHz);
    level_->setValue(voice.level);
    showing_ = false;
}

std::optional<VoiceWord> ProgramEditor::voiceFromFields() const {
    const KindRow& kind = kKinds[std::clamp(voiceKind_->currentIndex(), 0, static_cast<int>(std::size(kKinds)) - 1)];
    // The fields cannot express such a word, so no voice is returned and applyVoiceFields leaves
    // it as it is written.
    if (kind.form == VoiceWord::Form::other) return {};
    VoiceWord voice{kind.form, kind.prefix, carrier_->value(), beat_->value(), level_->value(), {}};
    const std::optional<editor::SetLine> set = document_.set(setChoice_->currentText().toStdString());
    const int row = voices_->currentRow();
    // The voice as it stands fills in what the fields lack. A tone that stays a tone keeps its
    // waveform prefix. One that gains a carrier starts at 200 Hz instead of 0, and one made from
    // an empty position gets level 10 instead of silence: turning "-" into a tone gives carrier
    // 200, beat 0, level 10.
    if (set && row >= 0 && row < static_cast<int>(set->words.size())) {
        const VoiceWord was = editor::readVoiceWord(set->words[static_cast<std::size_t>(row)]);
        if (was.form == kind.form && kind.form == VoiceWord::Form::tone) voice.prefix = was.prefix;  // its waveform
        if (!was.hasCarrier() && voice.hasCarrier() && voice.carrierHz <= 0.0) voice.carrierHz = 200.0;
        if (was.level <= 0.0 && voice.level <= 0.0 && was.form == VoiceWord::Form::silent) voice.level = 10.0;
    }
    // A pulse rate has no ear to favour, so a tone with beat -10 becomes a pulse of 10 Hz.
    if (voice.form == VoiceWord::Form::isochronic) voice.beatHz = std::fabs(voice.beatHz);
    return voice;
}

void ProgramEditor::applyVoiceFields() {
    if (showing_) return;
    const std::optional<VoiceWord> voice = voiceFromFields();
    const int row = voices_->currentRow();
    if (!voice || row < 0) return;
    setVoice(setChoice_->currentText().toStdString(), static_cast<std::size_t>(row), *voice);
}

// The voice is written as a word and read back by fieldsOf, so the document gets the fields that
// reading the text would give it. A position at or past the end appends a voice. Returns false,
// with model_ untouched, when the set is gone, the word does not read or the document refuses the
// edit.
bool ProgramEditor::setVoice(const std::string& setName, std::size_t position, const VoiceWord& voice) {
    const std::optional<std::size_t> set = model_.findSet(setName);
    const std::optional<program::VoiceFields> fields = fieldsOf(editor::writeVoiceWord(voice));
    if (!set || !fields) return false;
    // Edits are tried on a copy. A refused one is simply dropped, and model_ changes only when the
    // command is shown.
    program::SequenceDocument after = model_;
    const std::size_t voices = model_.sets()[*set].voices.size();
    const program::EditResult done = position < voices ? after.setVoice(*set, position, *fields)
                                                       : after.addVoice(*set, voices, *fields);
    if (!done) {
        say(fromStd(done.error));
        return false;
    }
    // While a drag is on, its moves carry the drag id and merge into one step. Other voice edits
    // carry -1, so each is undone by itself.
    change(std::move(after), QStringLiteral("Voice %1 of %2").arg(position + 1).arg(fromStd(setName)),
           dragStart_ ? kDragEdit : -1);
    return true;
}

// A new set to start from: the chosen one's voices under a name of its own.
void ProgramEditor::copySet(const std::string& setName) {
    const std::optional<std::size_t> set = model_.findSet(setName);
    if (!set) return;
    // Done on a temporary copy of document_ just to get a free name; the set itself is added to
    // the copy of model_ below.
    const std::string name = SequenceText(document_).copySet(setName);
    program::SequenceDocument after = model_;
    if (const program::EditResult done = after.addSet(name, model_.sets()[*set].voices); !done)
        return say(fromStd(done.error));
    change(std::move(after), "Copy set " + fromStd(setName));
    // The change has refilled the list but kept the old choice, so the new set is selected now,
    // which in turn fills the voice table.
    setChoice_->setCurrentIndex(setChoice_->findText(fromStd(name)));
}

// Refused, and said, while a time line uses it.
void ProgramEditor::removeSet(const std::string& setName) {
    const std::optional<std::size_t> set = model_.findSet(setName);
    if (!set) return;
    program::SequenceDocument after = model_;
    if (const program::EditResult done = after.removeSet(*set); !done) return say(fromStd(done.error));
    change(std::move(after), "Remove set " + fromStd(setName));
}

void ProgramEditor::showTimeLines() {
    const std::vector<editor::TimeLine> lines = document_.timeLines();
    const std::vector<editor::BlockUse> blocks = document_.blocks();
    const int row = timeLines_->currentRow();
    showing_ = true;
    timeLines_->setRowCount(static_cast<int>(lines.size()));
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const editor::TimeLine& line = lines[static_cast<std::size_t>(i)];
        // Shown from 1, as a text editor counts, while line.line counts from 0.
        QString where = QStringLiteral("line %1").arg(line.line + 1);
        for (const editor::BlockUse& block : blocks)
            if (block.name == line.block)
                where += QStringLiteral(", in block %1, used %2 times: an edit changes every use")
                             .arg(fromStd(block.name))
                             .arg(block.uses);
        const QString cells[] = {fromStd(line.time), fromStd(line.fades), fromStd(line.name),
                                 line.slide ? QStringLiteral("->") : QString(), where};
        for (int column = 0; column < 5; ++column) timeLines_->setItem(i, column, new QTableWidgetItem(cells[column]));
    }
    // A time line may name a set or a block, so the list holds both, the sets first. showTimeLine
    // then selects the entry the current line names.
    lineSet_->clear();
    for (const editor::SetLine& set : document_.sets()) lineSet_->addItem(fromStd(set.name));
    for (const editor::BlockUse& block : blocks) lineSet_->addItem(fromStd(block.name));
    if (timeLines_->rowCount() > 0) timeLines_->setCurrentCell(std::clamp(row, 0, timeLines_->rowCount() - 1), 0);
    showing_ = false;
    showTimeLine();
}

void ProgramEditor::showTimeLine() {
    const std::vector<editor::TimeLine> lines = document_.timeLines();
    const int row = timeLines_->currentRow();
    const bool chosen = row >= 0 && row < static_cast<int>(lines.size());
    const editor::TimeLine line = chosen ? lines[static_cast<std::size_t>(row)] : editor::TimeLine{};
    showing_ = true;
    for (QWidget* field : std::initializer_list<QWidget*>{lineTime_, lineFades_, lineSet_, lineSlide_})
        field->setEnabled(chosen);
    lineTime_->setText(fromStd(line.time));
    lineFades_->setText(fromStd(line.fades));
    lineSet_->setCurrentIndex(lineSet_->findText(fromStd(line.name)));
    lineSlide_->setChecked(line.slide);
    // Filling the fields from the document also takes away any complaint left from a refused
    // entry, since what they show now is the line as written.
    markField(*lineTime_, {});
    markField(*lineFades_, {});
    showing_ = false;
}

void ProgramEditor::applyTimeLineFields() {
    if (showing_) return;
    const std::vector<editor::TimeLine> lines = document_.timeLines();
    const int row = timeLines_->currentRow();
    if (row < 0 || row >= static_cast<int>(lines.size())) return;
    // Starts from the line as it is, so what the fields do not show, such as its line number,
    // carries over.
    editor::TimeLine line = lines[static_cast<std::size_t>(row)];
    line.time = lineTime_->text().trimmed().toStdString();
    line.fades = lineFades_->text().trimmed().toStdString();
    // With nothing selected in the list the line keeps the name it had.
    if (!lineSet_->currentText().isEmpty()) line.name = lineSet_->currentText().toStdString();
    line.slide = lineSlide_->isChecked();
    // Empty fades mean the default and two characters a pair. The field's length limit allows a
    // single character too, which is turned away here before the document is touched.
    if (!line.fades.empty() && line.fades.size() != 2) {
        markField(*lineFades_, lineFades_->property("usualTip").toString());
        return say(lineFades_->property("usualTip").toString());
    }
    // The line comes from document_ but the edit is made in model_; the line number is what joins
    // the two.
    const std::optional<program::StepPlace> place = placeOfLine(line.line);
    if (!place) return;
    program::SequenceDocument after = model_;
    if (const program::EditResult done = after.setStep(*place, stepFieldsOf(line)); !done) {
        // Kept as typed, marked, and said, as a number field does with what it cannot take.
        QLineEdit* field = done.error.find("fades") != std::string::npos ? lineFades_ : lineTime_;
        markField(*field, fromStd(done.error));
        return say(fromStd(done.error));
    }
    markField(*lineTime_, {});
    markField(*lineFades_, {});
    change(std::move(after), QStringLiteral("Time line %1").arg(line.line + 1));
}

// A point for every voice with a carrier at every step, each use of a block
// its own point on the same line.
void ProgramEditor::showPoints() {
    points_.clear();
    std::vector<ProgramPlot::EditPoint> shown;
    // A text with errors has no points: program_ may then be older than the text, and its line
    // numbers could lead to the wrong lines.
    if (program_ && errors_.empty()) {
        const std::vector<editor::BlockUse> blocks = document_.blocks();
        for (const program::Period& period : program_->periods()) {
            // The period's line counts from 1 and timeLineAt from 0.
            const std::optional<editor::TimeLine> line = document_.timeLineAt(period.line - 1);
            const std::optional<editor::SetLine> set = document_.set(period.setName);
            if (!line || !set) continue;
            QString inBlock;
            for (const editor::BlockUse& block : blocks)
                if (block.name == line->block)
                    inBlock = QStringLiteral(", in block %1 used %2 times").arg(fromStd(block.name)).arg(block.uses);
            for (std::size_t p = 0; p < set->words.size(); ++p) {
                const VoiceWord voice = editor::readVoiceWord(set->words[p]);
                if (!voice.hasCarrier()) continue;
                // points_ and shown grow together, so the index the plot reports for a dot is the
                // index into points_.
                points_.push_back({line->line, set->name, p, period.startSeconds, voice});
                // Dots that come from the same line of a block and the same voice share a group
                // number, whichever use of the block they belong to. The product gives each line
                // its own range of numbers, so voices of different lines do not collide. A step
                // outside a block has no others to go with: -1.
                const int group =
                    line->block.empty() ? -1 : line->line * static_cast<int>(voices::kPositions) + static_cast<int>(p);
                shown.push_back({period.startSeconds, std::fabs(voice.beatHz),
                                 QStringLiteral("Step at %1, set %2%3, voice %4: %5")
                                     .arg(fromStd(program::clockText(period.startSeconds)), fromStd(set->name), inBlock)
                                     .arg(p + 1)
                                     .arg(describeVoice(voice)),
                                 group});
            }
        }
    }
    plot_->setEditPoints(std::move(shown));
}

double ProgramEditor::stepOf(Quantity quantity) const {
    switch (quantity) {
    case Quantity::beat: return kBeatStep;
    case Quantity::carrier: return kCarrierStep;
    case Quantity::level: return kLevelStep;
    }
    return 1.0;
}

void ProgramEditor::nudgePoint(int index, int steps) {
    if (index < 0 || index >= static_cast<int>(points_.size())) return;
    // A copy, not a reference: setVoice ends in showPoints, which empties points_, and it takes
    // the set's name by reference.
    const Point point = points_[static_cast<std::size_t>(index)];
    VoiceWord moved = point.voice;
    const double by = steps * stepOf(quantity_);
    if (quantity_ == Quantity::beat) {
        // The step is applied to the size of the beat and the sign put back, so Up widens the beat
        // whichever ear is higher: -10 with one step becomes -10.5. Going down stops at 0 and does
        // not cross to the other ear.
        const double magnitude = std::max(std::fabs(moved.beatHz) + by, 0.0);
        moved.beatHz = std::copysign(magnitude, moved.beatHz);
    } else if (quantity_ == Quantity::carrier) {
        moved.carrierHz = std::max(moved.carrierHz + by, 0.0);
    } else {
        moved.level = std::clamp(moved.level + by, 0.0, 100.0);
    }
    setVoice(point.setName, point.position, moved);
}

// The chosen point's set and voice, and its time line, in the fields beside.
void ProgramEditor::showPointInFields(int index) {
    if (index < 0 || index >= static_cast<int>(points_.size())) return;
    const Point& point = points_[static_cast<std::size_t>(index)];
    // Selecting the set refills the voice table through its signal, so the row can be chosen only
    // after it.
    setChoice_->setCurrentIndex(setChoice_->findText(fromStd(point.setName)));
    voices_->setCurrentCell(static_cast<int>(point.position), 0);
    const std::vector<editor::TimeLine> lines = document_.timeLines();
    for (int row = 0; row < static_cast<int>(lines.size()); ++row)
        if (lines[static_cast<std::size_t>(row)].line == point.timeLine) timeLines_->setCurrentCell(row, 0);
}

// From the voice as it was at the press, so one drag is one edit however it wanders.
void ProgramEditor::dragPoint(int index, double beatHz, int pixelsUp) {
    if (index < 0 || index >= static_cast<int>(points_.size())) return;
    const Point point = points_[static_cast<std::size_t>(index)];
    // The first move of a drag keeps the voice and takes a new serial. Later moves reuse both,
    // although the edits in between have rebuilt points_ with the moved voice.
    if (!dragStart_) {
        dragStart_ = point.voice;
        ++dragSerial_;
    }
    // Each move is worked out from the starting voice, not from the last move, so rounding does
    // not add up. With 15 pixels up, a carrier of 200 becomes 215 and a level of 20 becomes 27.5,
    // rounded to 28. A beat drawn at 9.87 becomes 9.9, or -9.9 if it started negative.
    VoiceWord moved = *dragStart_;
    if (quantity_ == Quantity::beat)
        moved.beatHz = std::copysign(std::round(beatHz * 10.0) / 10.0, dragStart_->beatHz);
    else if (quantity_ == Quantity::carrier)
        moved.carrierHz = std::max(0.0, std::round(dragStart_->carrierHz + pixelsUp * kDragCarrierPerPixel));
    else
        moved.level = std::clamp(std::round(dragStart_->level + pixelsUp * kDragLevelPerPixel), 0.0, 100.0);
    setVoice(point.setName, point.position, moved);
}

// Set through the box, whose signal updates quantity_, so the choice on screen and the value in
// use stay the same.
void ProgramEditor::setQuantity(Quantity quantity) { quantityChoice_->setCurrentIndex(static_cast<int>(quantity)); }
void ProgramEditor::setSnap(Snap snap) { snapChoice_->setCurrentIndex(static_cast<int>(snap)); }

// A new step sounds as the set it splits, in a copy of that set, so moving
// its voices moves only this step; its time is written relative to the
// same absolute time as the line it follows.
void ProgramEditor::addStepAt(double seconds) {
    if (!program_ || !errors_.empty()) return say("The text must play before a step can be added.");
    const double unit = snap_ == Snap::minutes ? 60.0 : 1.0;
    // Rounds to the nearest unit: with whole minutes, 95 seconds becomes 120 and 80 becomes 60.
    const double at = std::round(seconds / unit) * unit;
    // The last period that starts at or before the new time, which is right because the periods
    // come in order of time. A step exactly on one of them is refused below.
    const program::Period* before = nullptr;
    for (const program::Period& period : program_->periods())
        if (period.startSeconds <= at) before = &period;
    if (!before) return;
    if (before->startSeconds == at) return say("There is a step at that time already.");
    const std::optional<editor::TimeLine> line = document_.timeLineAt(before->line - 1);
    const std::optional<editor::SetLine> set = document_.set(before->setName);
    if (!line || !set || !line->block.empty() || line->name != set->name)
        return say("That stretch comes from a block: add its steps in the text.");
    const std::optional<program::StepPlace> place = placeOfLine(line->line);
    const std::optional<std::size_t> setIndex = model_.findSet(set->name);
    if (!place || !setIndex) return;
    const std::string copy = SequenceText(document_).copySet(set->name);  // a name no line defines
    program::SequenceDocument after = model_;
    editor::TimeLine added = *line;
    // The absolute time the line counts from, found by taking the line's own offset from its
    // start. If the line starts at 900 seconds with an offset of 600, the anchor is 300, and a
    // step at 1200 is written as an offset of 900.
    const long long anchor = std::llround(before->startSeconds) - editor::plusSeconds(line->time);
    added.time = editor::plusWord(std::llround(at) - anchor);
    added.name = copy;
    program::EditResult done = after.addSet(copy, voicesAt(*before, at));
    // The set was added just before, so the step names one that exists. It goes right after the
    // line it splits, among the main time lines (-1), and takes over that line's fades and slide.
    if (done) done = after.addStep({-1, place->index + 1}, stepFieldsOf(added));
    if (!done) return say(fromStd(done.error));
    change(std::move(after), "Add a step at " + fromStd(program::clockText(at)));
    // Said after the change, because the edit may itself write to the status line and the last
    // message is the one that stays.
    say("Added a step at " + fromStd(program::clockText(at)) + ", set " + fromStd(copy) + ".");
}

// The set of `period` as it sounds at `seconds`: inside a slide ("->") to
// the next set, each voice that slides stands where the slide has brought
// it, so a step added there leaves the sound as it was.
std::vector<program::VoiceFields> ProgramEditor::voicesAt(const program::Period& period, double seconds) const {
    // Needs a period whose set is in model_, as the lookup is used without a test; addStepAt makes
    // sure of it first.
    std::vector<program::VoiceFields> voices = model_.sets()[*model_.findSet(period.setName)].voices;
    const std::optional<editor::TimeLine> line = document_.timeLineAt(period.line - 1);
    const auto periods = program_->periods();
    // The next period is the first that starts later, not just the next in the list. After the
    // last one there is nothing to slide to, and the voices are returned unchanged.
    const auto next = std::find_if(periods.begin(), periods.end(),
                                   [&](const program::Period& p) { return p.startSeconds > period.startSeconds; });
    if (!line || !line->slide || next == periods.end()) return voices;
    const std::optional<std::size_t> nextSet = model_.findSet(next->setName);
    if (!nextSet) return voices;
    const std::vector<program::VoiceFields>& to = model_.sets()[*nextSet].voices;
    // The share of the slide that has passed, from 0 to 1. In a slide of 600 seconds a step at 150
    // gives 0.25, so a carrier going from 200 to 100 stands at 175. The divisor is above zero
    // because next starts later.
    const double f = (seconds - period.startSeconds) / (next->startSeconds - period.startSeconds);
    // To a thousandth, as a person would write it: no ear hears the difference.
    const auto along = [f](double from, double until) {
        return std::round((from + (until - from) * f) * 1000.0) / 1000.0;
    };
    for (std::size_t i = 0; i < voices.size() && i < to.size(); ++i) {
        program::VoiceFields& voice = voices[i];
        // Only voices of the same kind, wave and table are moved. The others, and those with no
        // partner in the next set, keep their own values.
        if (voice.kind != to[i].kind || voice.wave != to[i].wave || voice.table != to[i].table) continue;
        voice.carrierHz = along(voice.carrierHz, to[i].carrierHz);
        voice.beatHz = along(voice.beatHz, to[i].beatHz);
        voice.amplitude = along(voice.amplitude, to[i].amplitude);
    }
    return voices;
}

void ProgramEditor::removeStepOf(int point) {
    // Also where the button and the menu end up when the plot has no chosen point, provided it
    // reports an index below 0.
    if (point < 0 || point >= static_cast<int>(points_.size())) return say("Choose a point of the step to remove.");
    const int lineIndex = points_[static_cast<std::size_t>(point)].timeLine;
    const std::optional<editor::TimeLine> line = document_.timeLineAt(lineIndex);
    if (!line) return;
    // A block's line may be used in several places, so removing it from one dot would remove a
    // step from each use.
    if (!line->block.empty()) return say("That step is a block's line: remove it in the text.");
    const std::optional<program::StepPlace> place = placeOfLine(line->line);
    if (!place) return;
    program::SequenceDocument after = model_;
    if (const program::EditResult done = after.removeStep(*place); !done) return say(fromStd(done.error));
    change(std::move(after), QStringLiteral("Remove the step of line %1").arg(line->line + 1));
}

// A generated program as sets and time lines, to edit step by step.
void ProgramEditor::writeOutGenerated() {
    program::SequenceDocument after = model_;
    if (const program::EditResult done = after.writeOutGenerated(); !done) return say(fromStd(done.error));
    change(std::move(after), "Write out the generated program");
    QStringList notes;
    // model_ is already the written-out document here, so these are its notes and not those of the
    // generated one.
    for (const std::string& note : model_.notes()) notes << fromStd(note);
    say(notes.join(' '));
}

// ---- saving ---------------------------------------------------------------

// The document's notes on the lines the editor rewrote, then any line that
// does not read.
std::vector<std::string> ProgramEditor::writeBackNotes() const {
    std::vector<std::string> notes;
    for (const program::LineMessage& note : model_.writeBackNotes())
        notes.push_back("Line " + std::to_string(note.line) + ": " + note.message + ".");
    for (const LineError& error : errors_)
        notes.push_back("It does not play yet (line " + std::to_string(error.line) + ": " +
                        error.message.toStdString() + "); it is saved as written.");
    return notes;
}

bool ProgramEditor::saveTo(const std::string& path) {
    std::error_code ignored;
    // A failure here is not reported by itself: opening the file below then fails and says so.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const std::string part = path + ".part";
    {
        // Written beside the target and renamed over it, so a failed write leaves the old file
        // whole. The scope closes the stream before the rename.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!(out << model_.text()) || !out.flush()) {
            say("Could not write " + QFile::decodeName(path.c_str()));
            return false;
        }
    }
    std::error_code failed;
    std::filesystem::rename(part, path, failed);
    if (failed) {
        say("Could not write " + QFile::decodeName(path.c_str()));
        return false;
    }
    // The path and name are taken over only after the file is in place. A failed save thus leaves
    // the document marked as unsaved and its draft kept.
    path_ = path;
    name_ = QFile::decodeName(std::filesystem::path(path).filename().string().c_str());
    undo_.setClean();  // and the draft goes with it
    showTitle();
    say("Saved " + QFile::decodeName(path.c_str()));
    return true;
}

// The notes first, in a box that waits for the person without holding up
// the rest of the application.
void ProgramEditor::save() {
    // saveAs comes back here once it has a path, so the notes are shown for both ways of saving.
    // It returns without calling when the dialog is cancelled, so the two do not go round.
    if (path_.empty()) return saveAs();
    const std::vector<std::string> notes = writeBackNotes();
    if (notes.empty()) {
        saveTo(path_);
        return;
    }
    QStringList lines;
    for (const std::string& note : notes) lines << fromStd(note);
    auto* ask = new QMessageBox(QMessageBox::Information, "Save " + name_, lines.join("\n"),
                                QMessageBox::Save | QMessageBox::Cancel, this);
    ask->setObjectName("writeBackNotes");
    ask->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(ask, &QMessageBox::accepted, this, [this] { saveTo(path_); });
    // open returns at once; the file is written later, when the person accepts. Nothing after this
    // point may count on the save having been done.
    ask->open();
}

void ProgramEditor::saveAs() {
    // In the person's own programs, so the Program choice lists it; without
    // a home for them, wherever the dialog starts.
    const QString folder = QFile::decodeName(program::userProgramsFolder().c_str());
    if (!folder.isEmpty()) QDir().mkpath(folder);
    QString suggested = name_;
    if (!suggested.endsWith(".sbg")) suggested += ".sbg";
    const QString start = folder.isEmpty() ? suggested : folder + "/" + suggested;
    const QString chosen = QFileDialog::getSaveFileName(this, "Save the program", start,
                                                        "Sequence files (*.sbg);;All files (*)");
    if (chosen.isEmpty()) return;
    path_ = QFile::encodeName(chosen).toStdString();
    save();
}

void ProgramEditor::keepDraft() {
    const program::DraftStore drafts;
    // A clean stack means there is no unsaved work, so the draft goes. Undoing back to the saved
    // state also gets here, and redoing from there writes the draft again.
    if (undo_.isClean()) {
        drafts.discard(draftId_);
        return;
    }
    // "new" marks a program without a file; takeDraft reads it back as Untitled.
    const program::Draft draft{draftId_, path_.empty() ? std::string("new") : path_, document_.text(),
                               static_cast<std::int64_t>(std::time(nullptr))};
    if (const std::string failed = drafts.save(draft); !failed.empty())
        say("The draft could not be kept (" + fromStd(failed) + "): save to keep this work.");
}

void ProgramEditor::showTitle() {
    setWindowTitle(name_ + (modified() ? QStringLiteral("*") : QString()) + QStringLiteral(" \u2014 Program editor"));
}

void ProgramEditor::say(const QString& message) { status_->setText(message); }

// Red and saying what it takes while `complaint` stands; plain again without one.
void ProgramEditor::markField(QLineEdit& field, const QString& complaint) {
    field.setStyleSheet(complaint.isEmpty() ? QString() : QStringLiteral("QLineEdit { background: #ffd0d0; }"));
    field.setToolTip(complaint.isEmpty() ? field.property("usualTip").toString() : complaint);
    field.setAccessibleDescription(complaint);
}

// ---- playing --------------------------------------------------------------

void ProgramEditor::play() {
    // Both tests are needed, as program_ may be left from an earlier text that did play.
    if (!program_ || !errors_.empty()) return say("The text does not play yet: see the errors beside it.");
    const std::string refused = section_.showEdited(*program_, programName());
    if (!refused.empty()) return say(fromStd(refused));
    live_ = true;
    // Remembered so that hearEdit and moveTo can tell whether the window still has this program or
    // has been given another.
    shownInSection_ = section_.player().program();
    // Only a section that is not yet playing is moved to the plot's position and started. One that
    // is already playing is given the program and goes on.
    if (!section_.player().driving()) {
        section_.seek(plot_->positionSeconds());
        section_.pressPlay();
    }
    // Stops the timer of an earlier play, so that pressing Play again does not leave two of them
    // running.
    follow_.invalidate();
    follow_ = toolkit::Timer::scheduledTimerWithTimeInterval(kFollowSeconds, this, &ProgramEditor::followPlay, nullptr,
                                                             true);
}

// Heard at once, from where it plays: the section goes on from the same
// position with the edited program. A text that does not play yet leaves
// the last one sounding.
void ProgramEditor::hearEdit() {
    if (!live_ || !program_ || !errors_.empty()) return;
    if (section_.player().program() != shownInSection_) {
        live_ = false;  // the window has another program now
        return;
    }
    const std::string refused = section_.showEdited(*program_, programName());
    if (!refused.empty()) return say(fromStd(refused));
    // Taken again after each edit: the section now has the newly shown program, and with the old
    // value the next edit would find a difference and stop following.
    shownInSection_ = section_.player().program();
}

void ProgramEditor::followPlay(toolkit::Object*) {
    // While the section is not playing the line stays where it is, so the person can place it for
    // the next start.
    if (section_.player().driving()) plot_->showPosition(section_.player().elapsedSeconds());
}

void ProgramEditor::moveTo(double seconds) {
    // Moves the sound only while it is this editor's program that is in the window. Otherwise just
    // the plot's own position has moved, and play starts from there.
    if (live_ && section_.player().program() == shownInSection_) section_.seek(seconds);
}

// Returns the question box, or null when there is no draft to offer. The newest draft's id is
// copied into the handler, as the list is gone by the time the person answers. Discard removes
// that draft alone, and Close leaves it for another time.
QWidget* offerDraft(QWidget* parent, std::function<void()> open) {
    const std::vector<program::Draft> drafts = program::DraftStore().list();
    if (drafts.empty()) return nullptr;
    auto* offer = new QMessageBox(QMessageBox::Question, "Unsaved program",
                                  "A program you were editing was not saved. Open it in the editor?",
                                  QMessageBox::Open | QMessageBox::Discard | QMessageBox::Close, parent);
    offer->setObjectName("draftOffer");
    offer->setWindowModality(Qt::NonModal);
    offer->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(offer, &QMessageBox::buttonClicked, offer,
                     [offer, open = std::move(open), id = drafts.front().id](QAbstractButton* button) {
                         const QMessageBox::StandardButton which = offer->standardButton(button);
                         if (which == QMessageBox::Open) open();
                         if (which == QMessageBox::Discard) program::DraftStore().discard(id);
                     });
    offer->show();
    return offer;
}
