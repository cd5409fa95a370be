// The program editor over the real window, on the hand-moved clock with the
// test device pumped a block per tenth of a second, its drafts and saved
// programs in a folder of the test's own: a voice edited through its field
// and on the plot, undo and redo, the text checked by line, steps added and
// removed, saving and reopening, unsaved work offered after the editor was
// dropped, and an edit heard from the same position while it plays.

#include "app/editor/ProgramEditor.h"
#include "program/UserPrograms.h"
#include "app/window/ProgramPlot.h"
#include "app/window/ProgramSection.h"
#include "platform/toolkit/NumberField.h"
#include "program/BuiltInPrograms.h"
#include "program/Drafts.h"
#include "tests/app/OpenedFile.h"
#include "tests/app/WindowFixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

constexpr UInt32 kBlockFrames = 4410;
constexpr auto kBlock = std::chrono::milliseconds(100);

std::string builtInText(std::string_view name) {
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms())
        if (builtIn.name == name) return std::string(builtIn.text);
    ADD_FAILURE() << "no built-in " << name;
    return {};
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::vector<program::Draft> drafts() { return program::DraftStore().list(); }

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class EditorTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(data_.isValid());
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
        device.setBufferSize(kBlockFrames * kStereoFloatBytesPerFrame);
        wake();
        editor = std::make_unique<ProgramEditor>(panel->programs());
        editor->show();
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    }
    void TearDown() override {
        editor.reset();
        qunsetenv("XDG_DATA_HOME");
    }

    template <class Widget>
    Widget* part(const char* name) {
        auto* widget = editor->findChild<Widget*>(name);
        EXPECT_TRUE(widget) << name;
        return widget;
    }
    void startWindDown() { editor->start(builtInText("wind-down"), {}, "wind-down"); }
    // The set's voice chosen in the tone-set table.
    void chooseVoice(const QString& set, int row) {
        auto* sets = part<QComboBox>("toneSetChoice");
        sets->setCurrentIndex(sets->findText(set));
        part<QTableWidget>("toneSetVoices")->setCurrentCell(row, 0);
    }
    void keyToEditor(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(editor->windowHandle(), key, modifiers);
    }
    std::string writeFile(const char* name, const std::string& text) {
        const std::string path = data_.filePath(name).toStdString();
        std::ofstream(path) << text;
        return path;
    }
    void playFor(std::chrono::milliseconds span) {
        for (; span >= kBlock; span -= kBlock) {
            if (device.running()) device.pump();
            timers.advance(kBlock);
        }
    }

    QTemporaryDir data_;
    std::unique_ptr<ProgramEditor> editor;
};

TEST_F(EditorTest, AVoiceFieldRewritesItsSetsLineAndUndoAndRedoWalkIt) {
    startWindDown();
    const std::string original = builtInText("wind-down");
    ASSERT_EQ(editor->text(), original);
    chooseVoice("alpha", 1);
    auto* beat = part<QDoubleSpinBox>("voiceBeat");
    EXPECT_EQ(beat->value(), 10.0);

    // A half-typed or out-of-range entry edits nothing and says what it takes.
    type(beat, "5000");
    EXPECT_FALSE(toolkit::fieldComplaint(*beat).isEmpty());
    EXPECT_EQ(editor->text(), original);

    type(beat, "12.5");
    const std::string edited = replaced(original, "alpha: pink/14 200+10/25", "alpha: pink/14 200+12.5/25");
    EXPECT_EQ(editor->text(), edited);
    EXPECT_EQ(part<QPlainTextEdit>("sequenceText")->toPlainText().toStdString(), edited);
    EXPECT_EQ(editor->program()->voicesAt(0.0)[1].beatHz, 12.5);
    EXPECT_TRUE(editor->modified());

    keyToEditor(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), original);
    EXPECT_EQ(beat->value(), 10.0);
    keyToEditor(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor->text(), edited);
}

// A set copied to start from, then removed; one still used stays, and says why.
TEST_F(EditorTest, ASetIsCopiedAndRemovedButNotWhileUsed) {
    startWindDown();
    const std::string original = builtInText("wind-down");
    chooseVoice("theta", 0);
    QTest::mouseClick(part<QAbstractButton>("copySetButton"), Qt::LeftButton);
    EXPECT_EQ(editor->text(), replaced(original, "off: -\n", "off: -\ntheta-2: pink/14 180+6/25\n"));
    EXPECT_EQ(part<QComboBox>("toneSetChoice")->currentText(), "theta-2");
    QTest::mouseClick(part<QAbstractButton>("removeSetButton"), Qt::LeftButton);
    EXPECT_EQ(editor->text(), original);

    auto* sets = part<QComboBox>("toneSetChoice");
    sets->setCurrentIndex(sets->findText("theta"));
    QTest::mouseClick(part<QAbstractButton>("removeSetButton"), Qt::LeftButton);
    EXPECT_EQ(editor->text(), original);
    EXPECT_FALSE(part<QLabel>("editorStatus")->text().isEmpty());
}

TEST_F(EditorTest, TheTextIsCheckedAsTypedAndItsErrorMarkedOnItsLine) {
    startWindDown();
    auto* text = part<QPlainTextEdit>("sequenceText");
    text->setFocus();
    QTextCursor cursor(text->document()->findBlockByNumber(5));  // "alpha: pink/14 200+10/25"
    cursor.movePosition(QTextCursor::EndOfBlock);
    text->setTextCursor(cursor);
    QTest::keyClicks(text, " 300+x/5");

    ASSERT_EQ(editor->errors().size(), 1u);
    EXPECT_EQ(editor->errors()[0].line, 6);
    auto* list = part<QListWidget>("sequenceErrors");
    EXPECT_TRUE(list->item(0)->text().startsWith("Line 6: ")) << list->item(0)->text().toStdString();
    ASSERT_EQ(text->extraSelections().size(), 1);
    EXPECT_EQ(text->extraSelections()[0].cursor.blockNumber(), 5);
    EXPECT_EQ(text->accessibleDescription(), list->item(0)->text());

    // Typing is one step of undo; the text then plays again.
    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), builtInText("wind-down"));
    EXPECT_TRUE(editor->errors().empty());
    EXPECT_TRUE(text->extraSelections().isEmpty());
}

// The plot's points by keys: chosen with Right, moved with Up, each said
// with its time and value.
TEST_F(EditorTest, ThePlotsPointsMoveByKeysAndSayTheirTimeAndValue) {
    startWindDown();
    ProgramPlot& plot = editor->plot();
    plot.setFocus();
    QTest::keyClick(&plot, Qt::Key_Right);
    QTest::keyClick(&plot, Qt::Key_Right);
    ASSERT_EQ(plot.chosenPoint(), 1);  // the second step, "+00:02 == alpha ->"
    EXPECT_TRUE(plot.chosenPointDescription().startsWith("Step at 0:02:00, set alpha, voice 2: beat 10 Hz"))
        << plot.chosenPointDescription().toStdString();

    // Its set, voice and time line are the fields' too.
    EXPECT_EQ(part<QComboBox>("toneSetChoice")->currentText(), "alpha");
    EXPECT_EQ(part<QTableWidget>("toneSetVoices")->currentRow(), 1);
    EXPECT_EQ(part<QLineEdit>("timeLineTime")->text(), "+00:02");

    QTest::keyClick(&plot, Qt::Key_Up);
    EXPECT_EQ(editor->text(), replaced(builtInText("wind-down"), "200+10/25", "200+10.5/25"));
    EXPECT_EQ(part<QDoubleSpinBox>("voiceBeat")->value(), 10.5);
    EXPECT_EQ(plot.chosenPoint(), 1);
    QAccessibleInterface* account = QAccessible::queryAccessibleInterface(&plot);
    EXPECT_TRUE(
        account->text(QAccessible::Description).startsWith("Step at 0:02:00, set alpha, voice 2: beat 10.5 Hz"));

    editor->setQuantity(ProgramEditor::Quantity::level);
    QTest::keyClick(&plot, Qt::Key_PageDown);
    EXPECT_NE(editor->text().find("alpha: pink/14 200+10.5/15"), std::string::npos);
}

// A drag is one step of undo however far it goes; the carrier follows the
// pointer's height from where it was pressed.
TEST_F(EditorTest, ADraggedPointMovesItsVoiceInOneStepOfUndo) {
    startWindDown();
    ProgramPlot& plot = editor->plot();
    editor->setQuantity(ProgramEditor::Quantity::carrier);
    const QPoint from = plot.pointAt(1).toPoint();  // alpha's tone at 0:02:00
    QTest::mousePress(&plot, Qt::LeftButton, {}, from);
    for (int up = 1; up <= 20; ++up) {
        const QPointF at(from - QPoint(0, up));
        QMouseEvent move(QEvent::MouseMove, at, plot.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&plot, &move);
    }
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, from - QPoint(0, 20));
    EXPECT_EQ(editor->text(), replaced(builtInText("wind-down"), "200+10/25", "220+10/25"));
    EXPECT_EQ(plot.chosenPoint(), 1);
    editor->undoStack().undo();
    EXPECT_EQ(editor->text(), builtInText("wind-down"));
}

TEST_F(EditorTest, StepsAreAddedSnappedInACopyOfTheirSetAndRemoved) {
    startWindDown();
    const std::string original = builtInText("wind-down");
    editor->setSnap(ProgramEditor::Snap::seconds);
    editor->addStepAt(1325.4);  // in delta's hold, 0:20:00 to 0:25:00
    const std::string withStep =
        replaced(replaced(original, "off: -\n", "off: -\ndelta-2: pink/12 150+2/20\n"),
                 "+00:20 == delta\n", "+00:20 == delta\n+00:22:05 == delta-2\n");
    EXPECT_EQ(editor->text(), withStep);
    ASSERT_TRUE(editor->errors().empty());

    editor->setSnap(ProgramEditor::Snap::minutes);
    editor->addStepAt(1325.4);  // 0:22:00: a step of its own, before the one at 0:22:05
    EXPECT_NE(editor->text().find("+00:22 == delta-3\n+00:22:05 == delta-2\n"), std::string::npos);

    // The step at 0:22:05: its points, then its line gone.
    editor->undoStack().undo();
    const auto& points = editor->plot().editPoints();
    int atStep = -1;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].seconds == 1325.0) atStep = static_cast<int>(i);
    ASSERT_GE(atStep, 0);
    editor->removeStepOf(atStep);
    EXPECT_EQ(editor->text(), replaced(withStep, "+00:22:05 == delta-2\n", ""));
}

// Inside the slide from alpha to theta, a new step's set stands where the
// slide has come: the sound is as it was.
TEST_F(EditorTest, AStepAddedInsideASlideLeavesTheSoundAsItWas) {
    startWindDown();
    const program::Program unsplit = *editor->program();
    editor->addStepAt(360.0);
    EXPECT_NE(editor->text().find("alpha-2: pink/14 190+8/25\n"), std::string::npos) << editor->text();
    EXPECT_NE(editor->text().find("+00:06 == alpha-2 ->\n"), std::string::npos) << editor->text();
    for (const double at : {200.0, 360.0, 500.0}) {
        const voices::Voice was = unsplit.voicesAt(at)[1], is = editor->program()->voicesAt(at)[1];
        EXPECT_NEAR(is.carrierHz, was.carrierHz, 1e-9) << at;
        EXPECT_NEAR(is.beatHz, was.beatHz, 1e-9) << at;
        EXPECT_NEAR(is.amplitude, was.amplitude, 1e-9) << at;
    }
}

// A block used twice: its line says so, its points at both uses are one
// edit, and an edit of its time moves both uses; a time that does not
// read is refused in its field.
TEST_F(EditorTest, ABlocksLineIsEditedOnceForEveryUse) {
    const std::string text =
        "alpha: pink/14 200+10/25\ntheta: pink/14 180+6/25\n"
        "rise: {\n  +00:00 alpha\n  +00:05 == theta ->\n}\n"
        "NOW rise\n+00:20 rise\n+00:40 theta\n";
    editor->start(text, {}, "rise");
    ASSERT_TRUE(editor->errors().empty());
    auto* lines = part<QTableWidget>("timeLines");
    EXPECT_EQ(lines->item(1, 4)->text(), "line 5, in block rise, used 2 times: an edit changes every use");

    std::vector<int> groups;
    for (const ProgramPlot::EditPoint& point : editor->plot().editPoints())
        if (point.seconds == 300.0 || point.seconds == 1500.0) groups.push_back(point.group);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_GE(groups[0], 0);
    EXPECT_EQ(groups[0], groups[1]);

    lines->setCurrentCell(1, 0);
    auto* time = part<QLineEdit>("timeLineTime");
    time->setFocus();
    time->selectAll();
    QTest::keyClicks(time, "+00:06");
    QTest::keyClick(time, Qt::Key_Return);
    EXPECT_EQ(editor->text(), replaced(text, "  +00:05 == theta ->", "  +00:06 == theta ->"));
    std::vector<double> starts;
    for (const program::Period& period : editor->program()->periods()) starts.push_back(period.startSeconds);
    EXPECT_EQ(starts, (std::vector<double>{0.0, 360.0, 1200.0, 1560.0, 2400.0}));

    const std::string before = editor->text();
    time->selectAll();
    QTest::keyClicks(time, "+00:6x");
    QTest::keyClick(time, Qt::Key_Return);
    EXPECT_EQ(editor->text(), before);
    EXPECT_FALSE(time->accessibleDescription().isEmpty());
    EXPECT_EQ(time->text(), "+00:6x");  // kept as typed, to be put right
}

TEST_F(EditorTest, ASavedProgramReopensAsWrittenAndItsDraftGoes) {
    startWindDown();
    chooseVoice("delta", 1);
    type(part<QDoubleSpinBox>("voiceCarrier"), "140");
    ASSERT_EQ(drafts().size(), 1u);
    EXPECT_EQ(drafts()[0].text, editor->text());

    const std::string path = program::userProgramsFolder() + "/my wind-down.sbg";
    ASSERT_TRUE(editor->saveTo(path));
    EXPECT_EQ(readWhole(path), editor->text());
    EXPECT_FALSE(editor->modified());
    EXPECT_TRUE(drafts().empty());
    EXPECT_TRUE(editor->writeBackNotes().empty());

    const std::string saved = editor->text();
    editor = std::make_unique<ProgramEditor>(panel->programs());
    ASSERT_TRUE(editor->openFile(path));
    EXPECT_EQ(editor->text(), saved);
    EXPECT_EQ(editor->path(), path);
    EXPECT_FALSE(editor->modified());

    // What saving over it would say first: a word the edit of its line
    // spells otherwise, and a text that does not play.
    editor->edit(replaced(editor->text(), "delta: pink/12 ", "delta: pink/12.0 ") + "+00:40 nowhere\n", "typed");
    chooseVoice("delta", 1);
    type(part<QDoubleSpinBox>("voiceCarrier"), "130");
    const std::vector<std::string> notes = editor->writeBackNotes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].rfind("Line 7: ", 0), 0u) << notes[0];
    EXPECT_NE(notes[0].find("pink/12.0"), std::string::npos) << notes[0];
    EXPECT_NE(notes[1].find("line 16"), std::string::npos) << notes[1];
}

// Dropped without saving, as a crash or a quit leaves it: the next start
// offers the work, and taking it gives the same text, still unsaved.
TEST_F(EditorTest, UnsavedWorkIsOfferedAgainAfterTheEditorIsDropped) {
    startWindDown();
    chooseVoice("theta", 1);
    type(part<QDoubleSpinBox>("voiceBeat"), "5");
    const std::string unsaved = editor->text();
    // Another program started over it leaves its draft where it was.
    editor->start(builtInText("focus"), {}, "focus");
    ASSERT_EQ(drafts().size(), 1u);
    EXPECT_EQ(drafts()[0].text, unsaved);
    editor.reset();

    bool opened = false;
    QWidget* offer = offerDraft(&window(), [&] { opened = true; });
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->objectName(), "draftOffer");
    auto* box = static_cast<QMessageBox*>(offer);
    QTest::mouseClick(box->button(QMessageBox::Open), Qt::LeftButton);
    EXPECT_TRUE(opened);

    editor = std::make_unique<ProgramEditor>(panel->programs());
    ASSERT_TRUE(editor->takeDraft());
    EXPECT_EQ(editor->text(), unsaved);
    EXPECT_TRUE(editor->modified());

    // Discarded, it is offered no more.
    QWidget* again = offerDraft(&window(), [] {});
    ASSERT_TRUE(again);
    QTest::mouseClick(static_cast<QMessageBox*>(again)->button(QMessageBox::Discard), Qt::LeftButton);
    EXPECT_FALSE(offerDraft(&window(), [] {}));
}

TEST_F(EditorTest, AnEditWhilePlayingIsHeardFromTheSamePosition) {
    startWindDown();
    editor->plot().seekTo(120.0);  // it plays from the plot's position
    editor->play();
    ASSERT_TRUE(device.running());
    ASSERT_TRUE(panel->programs().player().driving());
    playFor(std::chrono::seconds(5));
    const program::Program* before = session().program();
    const double at = session().programSeconds();
    ASSERT_NEAR(at, 125.0, 0.2);

    chooseVoice("alpha", 1);
    type(part<QDoubleSpinBox>("voiceBeat"), "7");
    ASSERT_NE(session().program(), before);
    EXPECT_EQ(session().programSeconds(), at);
    // The beat sliding from 7 Hz now, where it slid from 10: 5 s into 8 minutes towards 6 Hz.
    EXPECT_DOUBLE_EQ(session().program()->voicesAt(at)[1].beatHz, 7.0 - 5.0 / 480.0);
    EXPECT_TRUE(panel->programs().player().driving());
    // One block fades the old program out, the next the edited one in.
    device.pump();
    EXPECT_EQ(session().programSeconds(), at);
    device.pump();
    EXPECT_NEAR(session().programSeconds(), at + 0.1, 1e-9);

    // Moved on the plot, it plays from there.
    editor->plot().seekTo(600.0);
    EXPECT_EQ(session().programSeconds(), 600.0);
    EXPECT_EQ(panel->programs().player().elapsedSeconds(), 600.0);
}

TEST_F(EditorTest, StartsFromTheProgramChosenInTheWindow) {
    ASSERT_TRUE(openAndWait(panel->programs(), writeFile("evening.sbg", "-SE\na: pink/20 200+10/20\noff: -\nNOW a\n+00:02 off\n")));
    auto* start = part<QComboBox>("editorStartChoice");
    start->setCurrentIndex(start->findText("The program chosen in the window"));
    QTest::mouseClick(part<QAbstractButton>("editorStartButton"), Qt::LeftButton);
    EXPECT_EQ(editor->text(), "-SE\na: pink/20 200+10/20\noff: -\nNOW a\n+00:02 off\n");
    EXPECT_EQ(editor->path(), data_.filePath("evening.sbg").toStdString());
    EXPECT_FALSE(editor->modified());
}

TEST_F(EditorTest, AGeneratedProgramIsADocumentOfItsOwn) {
    auto* start = part<QComboBox>("editorStartChoice");
    start->setCurrentIndex(start->findText("Generated: slide"));
    type(part<QDoubleSpinBox>("generatorMinutes"), "2");
    QTest::mouseClick(part<QAbstractButton>("editorStartButton"), Qt::LeftButton);
    EXPECT_NE(editor->text().find("\n-p slide t2 200+10/20\n"), std::string::npos) << editor->text();
    ASSERT_TRUE(editor->program());
    EXPECT_EQ(editor->program()->lengthSeconds(), 130.0);

    // Written out, it has steps to edit, and sounds as it did.
    const program::Program generated = *editor->program();
    editor->writeOutGenerated();
    ASSERT_TRUE(editor->errors().empty()) << editor->errors()[0].message.toStdString();
    EXPECT_EQ(editor->text().find("-p slide"), std::string::npos);
    EXPECT_FALSE(editor->plot().editPoints().empty());
    EXPECT_NEAR(editor->program()->voicesAt(60.0)[0].carrierHz, generated.voicesAt(60.0)[0].carrierHz, 1.0);
}

}  // namespace
