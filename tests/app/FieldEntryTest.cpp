// What the window's number fields do with what a person types, key by key:
// a complete number within the range is taken on Enter or on leaving the
// field; anything else is shown as typed, marked with what the field takes,
// and never reaches the control or the engine; Escape and leaving put the
// control's value back.

#include "platform/toolkit/NumberField.h"
#include "platform/toolkit/QtControls.h"
#include "app/window/ValueControlTable.h"
#include "tests/app/WindowFixture.h"

#include <QLineEdit>

using toolkit::fieldComplaint;
using toolkit::QtValueControl;

namespace {

// How the typing ends: Enter, Tab (the focus leaves), Escape, or not at all.
enum class Ending { enter, leave, escape, none };

struct Typing {
    std::string name;
    std::string field;
    QString keys;
    Ending ending;
    QString textAfter;      // what the field shows then
    double valueAfter;      // the field's committed value (the slider's, for a value field)
    QString complaint;      // the start of what the field says; empty: nothing
};

class FieldEntryTest : public WindowTest, public ::testing::WithParamInterface<Typing> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        wake();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    QAbstractSpinBox* spinBox(const std::string& name) { return find<QAbstractSpinBox>(name); }
    QString textOf(QAbstractSpinBox* f) { return f->findChild<QLineEdit*>()->text(); }

    // Replaces the field's text key by key, then ends as told.
    void typeInto(QAbstractSpinBox* into, const QString& keys, Ending ending) {
        into->setFocus();
        QTest::keyClick(into, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(into, keys);
        if (ending == Ending::enter) QTest::keyClick(into, Qt::Key_Return);
        if (ending == Ending::escape) QTest::keyClick(into, Qt::Key_Escape);
        if (ending == Ending::leave) QTest::keyClick(into, Qt::Key_Tab);
    }

    double committed(QAbstractSpinBox* f) {
        if (auto* whole = qobject_cast<QSpinBox*>(f)) return whole->value();
        return static_cast<QDoubleSpinBox*>(f)->value();
    }
};

// Every engine parameter and the sleep timer's count, to show nothing moved.
std::vector<double> everything(const sinewavedef& e, const QSpinBox& minutes) {
    return {e.carry, e.pan, e.amp, e.carryTwo, e.panTwo, e.ampTwo, e.volume, double(minutes.value())};
}

}  // namespace

TEST_P(FieldEntryTest, ShowsWhatWasTypedAndTakesOnlyACompleteNumberInRange) {
    const Typing& t = GetParam();
    QAbstractSpinBox* f = spinBox(t.field);
    const QPalette calm = f->palette();
    const QString help = f->toolTip();
    const double start = committed(f);
    const std::vector<double> before = everything(engine(), *minutesField());

    typeInto(f, t.keys, t.ending);

    EXPECT_EQ(textOf(f).toStdString(), t.textAfter.toStdString());
    EXPECT_EQ(committed(f), t.valueAfter);
    const QString said = fieldComplaint(*f);
    if (t.complaint.isEmpty()) {
        EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        EXPECT_EQ(f->palette().color(QPalette::Base), calm.color(QPalette::Base));
        EXPECT_EQ(f->toolTip(), help);  // the help is back once nothing is wrong
    } else {
        EXPECT_TRUE(said.startsWith(t.complaint)) << said.toStdString();
        // Seen in the field, its tooltip, and by a screen reader.
        EXPECT_NE(f->palette().color(QPalette::Base), calm.color(QPalette::Base));
        EXPECT_EQ(f->toolTip(), said);
        EXPECT_EQ(f->accessibleDescription(), said);
    }
    if (t.valueAfter == start) {
        EXPECT_EQ(everything(engine(), *minutesField()), before);
    }
    for (const ValueControlRow& row : kValueControls) {
        if (row.fieldName != t.field) continue;
        QSlider* control = slider(row.sliderName);
        EXPECT_EQ(QtValueControl::valueAt(*control, control->value()), t.valueAfter);
    }
}

// Starting values: carrier 200.0, offset 10.0, loudness 1.50 and 1.00, 30 minutes.
INSTANTIATE_TEST_SUITE_P(
    Keys, FieldEntryTest,
    ::testing::Values(
        Typing{"BeyondTheRangeStaysShownAndIsNotTaken", "freqField", "5000", Ending::enter, "5000", 200.0,
               "Out of range: 20\u20131500 Hz"},
        Typing{"BeyondTheRangeIsMarkedWhileTyping", "freqField", "5000", Ending::none, "5000", 200.0,
               "Out of range: 20\u20131500 Hz"},
        Typing{"BelowTheRangeOnEnter", "freqField", "2", Ending::enter, "2", 200.0,
               "Out of range: 20\u20131500 Hz"},
        Typing{"BelowTheRangeIsNotMarkedWhileItMayGoOn", "freqField", "2", Ending::none, "2", 200.0, ""},
        Typing{"NegativeLoudness", "ampFieldTwo", "-3", Ending::enter, "-3", 1.0, "Out of range: 0\u20134"},
        Typing{"EscapePutsTheValueBack", "freqField", "5000", Ending::escape, "200.0", 200.0, ""},
        Typing{"LeavingPutsTheValueBackForAnEntryOutOfRange", "freqField", "5000", Ending::leave, "200.0", 200.0,
               ""},
        Typing{"LeavingTakesACompleteNumber", "freqField", "432.1", Ending::leave, "432.1", 432.1, ""},
        Typing{"EscapePutsBackEvenACompleteNumber", "panField", "-7", Ending::escape, "10.0", 10.0, ""},
        Typing{"HalfTypedOnEnter", "panField", "-", Ending::enter, "-", 10.0, "Not a complete number"},
        Typing{"HalfTypedIsPutBackOnLeaving", "panField", "-", Ending::leave, "10.0", 10.0, ""},
        Typing{"APointWithNoDecimalIsHalfTyped", "panField", "7.", Ending::enter, "7.", 10.0,
               "Not a complete number"},
        Typing{"TooManyDecimals", "ampField", "3.251", Ending::enter, "3.251", 1.5, "At most 2 decimals"},
        Typing{"LettersInAValueField", "noiseField", "7x", Ending::none, "7x", 3.0, "Numbers only"},
        Typing{"DecimalsInTheMinutes", "timerDelay", "1.5", Ending::enter, "1.5", 30.0, "Whole numbers only"},
        Typing{"LettersInTheMinutes", "timerDelay", "abc", Ending::enter, "abc", 30.0, "Numbers only"},
        Typing{"DecimalsInTheMinutesArePutBackOnLeaving", "timerDelay", "1.5", Ending::leave, "30", 30.0, ""},
        Typing{"MinutesBeyondTheRange", "timerDelay", "999999999", Ending::enter, "999999999", 30.0,
               "Out of range: 0\u2013720 min"},
        Typing{"NegativeMinutesAreMarkedWhileTyping", "timerDelay", "-5", Ending::none, "-5", 30.0,
               "Out of range: 0\u2013720 min"},
        Typing{"NegativeMinutesAreNotTaken", "timerDelay", "-5", Ending::enter, "-5", 30.0,
               "Out of range: 0\u2013720 min"},
        Typing{"OneMinuteBeyondTheLongest", "timerDelay", "721", Ending::enter, "721", 30.0,
               "Out of range: 0\u2013720 min"},
        Typing{"TheLongestCountIsTaken", "timerDelay", "720", Ending::enter, "720", 720.0, ""},
        Typing{"WholeMinutesAreTakenOnEnter", "timerDelay", "15", Ending::enter, "15", 15.0, ""}),
    RowName());

// The complaint names the value Escape puts back, and goes once the entry
// is mended.
TEST_F(FieldEntryTest, TheComplaintSaysWhatEscapeRestoresAndGoesWhenMended) {
    QAbstractSpinBox* carrier = spinBox("freqField");
    typeInto(carrier, "5000", Ending::enter);
    EXPECT_TRUE(fieldComplaint(*carrier).endsWith("Escape puts back 200.0.")) << fieldComplaint(*carrier).toStdString();
    QTest::keyClick(carrier, Qt::Key_Backspace);
    EXPECT_EQ(fieldComplaint(*carrier), "");
    QTest::keyClick(carrier, Qt::Key_Return);
    EXPECT_EQ(field("freqField")->value(), 500.0);
    EXPECT_EQ(engine().carry.load(), 500.0);
}

// An arrow key steps from the committed value, whatever is typed.
TEST_F(FieldEntryTest, AnArrowKeyStepsFromTheCommittedValue) {
    QAbstractSpinBox* carrier = spinBox("freqField");
    typeInto(carrier, "5000", Ending::none);
    QTest::keyClick(carrier, Qt::Key_Up);
    EXPECT_EQ(field("freqField")->value(), 201.0);
    EXPECT_EQ(engine().carry.load(), 201.0);
    EXPECT_EQ(fieldComplaint(*carrier), "");
}

// A shortcut pressed while typing takes the entry as leaving the field would:
// Alt+T starts the timer on the minutes just typed.
TEST_F(FieldEntryTest, AShortcutTakesTheMinutesBeingTyped) {
    typeInto(minutesField(), "2", Ending::none);
    pressAlt(Qt::Key_T);
    EXPECT_EQ(minutesField()->value(), 2);
    EXPECT_FALSE(button("startTrigger")->isEnabled());
}
