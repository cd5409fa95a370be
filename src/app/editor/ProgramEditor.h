#pragma once
// The program editor, a window of its own over one sequence file. It starts
// from nothing, a built-in program, a file or a generated program (drop,
// sigmoid, slide); the tone sets and time lines are edited in fields, the
// journey on the plot (a voice's beat, carrier or level at a step, steps
// added and removed) and the text itself beside them, checked as it is
// typed. Every edit is one step of undo, is kept as a draft at once, and,
// once the editor has played its program, is heard from the same position.

#include "app/editor/SequenceText.h"
#include "program/Drafts.h"
#include "program/Program.h"
#include "program/SequenceDocument.h"
#include "platform/toolkit/Timer.h"

#include <QMainWindow>
#include <QUndoStack>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ProgramPlot;
class ProgramSection;
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;
class QWidget;

class ProgramEditor final : public QMainWindow {
public:
    enum class Quantity { beat, carrier, level };  // what a drag or a nudge moves
    enum class Snap { minutes, seconds };          // where a new step lands

    struct LineError {
        int line = 0;  // from 1; 0 for the whole file
        QString message;
    };

    explicit ProgramEditor(ProgramSection& section, QWidget* parent = nullptr);
    ~ProgramEditor() override;

    // A new document, one step of undo: `path` is where Save writes (empty:
    // Save asks), `name` what the window calls it.
    void start(const std::string& text, const std::string& path, const QString& name);
    // What the start choice holds now: None, a built-in, a generated program
    // or the one chosen in the window.
    void startFromChoice();
    bool openFile(const std::string& path);
    // The draft kept by the last run, if there is one, as the document.
    bool takeDraft();

    // One edit of the whole text, one step of undo; nothing when unchanged.
    // Edits of one kind (typing, a drag) that follow each other merge into one step.
    void edit(const std::string& text, const QString& what, int mergeKind = -1);
    std::string text() const { return model_.text(); }
    const editor::SequenceText& document() const { return document_; }
    QUndoStack& undoStack() { return undo_; }
    const std::vector<LineError>& errors() const { return errors_; }
    const program::Program* program() const { return program_ ? &*program_ : nullptr; }

    // The edits the editor makes through its fields and its plot.
    bool setVoice(const std::string& setName, std::size_t position, const editor::VoiceWord& voice);
    void copySet(const std::string& setName);
    void removeSet(const std::string& setName);
    void nudgePoint(int index, int steps);
    void addStepAt(double seconds);
    void removeStepOf(int point);
    void setQuantity(Quantity quantity);
    void setSnap(Snap snap);
    // A -p program written out as the sets and time lines it plays.
    void writeOutGenerated();

    // What saving does beyond writing the text; shown before it saves.
    std::vector<std::string> writeBackNotes() const;
    // Writes the text to `path`, which Save then writes to; drops the draft.
    bool saveTo(const std::string& path);
    void save();
    void saveAs();
    const std::string& path() const { return path_; }
    bool modified() const { return !undo_.isClean(); }
    // Where the text has no name of its own: the name it is saved under, "x.sbg".
    std::string programName() const;

    // Plays the program through the window's session from the plot's
    // position; from then on every edit is heard where it plays.
    void play();
    bool live() const { return live_; }
    ProgramPlot& plot() { return *plot_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Point {
        int timeLine = 0;  // its line in the document
        std::string setName;
        std::size_t position = 0;
        double seconds = 0.0;
        editor::VoiceWord voice;
    };

    void build();
    QWidget* buildStart();
    QWidget* buildJourney();
    QWidget* buildSets();
    QWidget* buildTimeLines();
    QWidget* buildText();
    void buildMenus();
    void connectFields();

    void change(program::SequenceDocument after, const QString& what, int mergeKind = -1);
    void showDocument(const program::SequenceDocument& shown);  // the undo stack's commands call it
    void showText(const std::string& text);
    std::optional<program::StepPlace> placeOfLine(int line) const;
    void check();
    void showErrors();
    void showSets();
    void showVoice();
    void showTimeLines();
    void showTimeLine();
    void showPoints();
    void applyVoiceFields();
    void dragPoint(int index, double beatHz, int pixelsUp);
    void showPointInFields(int index);
    void applyTimeLineFields();
    void keepDraft();
    void hearEdit();
    void followPlay(toolkit::Object*);
    void moveTo(double seconds);
    void showTitle();
    void say(const QString& message);
    void markField(QLineEdit& field, const QString& complaint);
    std::string generatedText() const;
    std::optional<editor::VoiceWord> voiceFromFields() const;
    double stepOf(Quantity quantity) const;
    std::vector<program::VoiceFields> voicesAt(const program::Period& period, double seconds) const;

    ProgramSection& section_;
    QUndoStack undo_;
    program::SequenceDocument model_;  // what is saved; remembers what its edited lines were
    editor::SequenceText document_;    // its lines as the fields read them
    std::optional<program::Program> program_;  // the last text that plays
    std::vector<LineError> errors_;
    std::vector<Point> points_;
    std::string path_;
    QString name_ = QStringLiteral("Untitled");
    bool showing_ = false;  // the editor itself fills its fields
    bool live_ = false;
    const program::Program* shownInSection_ = nullptr;  // what the window plays of the editor's
    int dragSerial_ = 0;
    int typingSerial_ = 0;
    std::optional<editor::VoiceWord> dragStart_;
    Quantity quantity_ = Quantity::beat;
    Snap snap_ = Snap::minutes;
    toolkit::Timer follow_;
    std::string draftId_ = program::DraftStore::newId();  // this editor's draft, kept on every edit

    QComboBox* startChoice_ = nullptr;
    QWidget* generatorFields_ = nullptr;
    QDoubleSpinBox* generatorMinutes_ = nullptr;
    QDoubleSpinBox* generatorLevel_ = nullptr;
    QComboBox* generatorTarget_ = nullptr;
    QDoubleSpinBox* generatorCarrier_ = nullptr;
    QDoubleSpinBox* generatorBeat_ = nullptr;
    ProgramPlot* plot_ = nullptr;
    QComboBox* quantityChoice_ = nullptr;
    QComboBox* snapChoice_ = nullptr;
    QComboBox* setChoice_ = nullptr;
    QTableWidget* voices_ = nullptr;
    QComboBox* voiceKind_ = nullptr;
    QDoubleSpinBox* carrier_ = nullptr;
    QDoubleSpinBox* beat_ = nullptr;
    QDoubleSpinBox* level_ = nullptr;
    QTableWidget* timeLines_ = nullptr;
    QLineEdit* lineTime_ = nullptr;
    QLineEdit* lineFades_ = nullptr;
    QComboBox* lineSet_ = nullptr;
    QCheckBox* lineSlide_ = nullptr;
    QPlainTextEdit* textView_ = nullptr;
    QListWidget* errorList_ = nullptr;
    QLabel* status_ = nullptr;
    QAction* writeOut_ = nullptr;
};

// At start-up, when the last run left unsaved work: a box that offers the newest
// (Open calls `open`) without holding up the window. nullptr when there is none.
QWidget* offerDraft(QWidget* parent, std::function<void()> open);
