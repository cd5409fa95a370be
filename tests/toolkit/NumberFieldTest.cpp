// What a guarded number field makes of a text, against its range and
// decimals: which entries are complete, which may still become one as typing
// goes on, and which no typing mends, on a real spin box of each kind.

#include "platform/toolkit/NumberField.h"
#include "tests/support/RowName.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

using toolkit::Entry;

namespace {

char programName[] = "toolkit_tests";
char* arguments[] = {programName, nullptr};

struct Text {
    std::string name;
    bool whole;  // the minutes field (-99999 to 99999) rather than a carrier (20 to 1500, one decimal)
    QString typed;
    Entry entry;
};

class NumberFieldTest : public ::testing::TestWithParam<Text> {
protected:
    NumberFieldTest() {
        carrier.setRange(20.0, 1500.0);
        carrier.setDecimals(1);
        minutes.setRange(-99999, 99999);
        toolkit::guardNumberField(carrier, "Hz");
        toolkit::guardNumberField(minutes, "min");
    }

    int argc = 1;
    QApplication application{argc, arguments};
    QDoubleSpinBox carrier;
    QSpinBox minutes;
};

}  // namespace

TEST_P(NumberFieldTest, TellsWhatTheTextAmountsTo) {
    const Text& t = GetParam();
    QAbstractSpinBox& field = t.whole ? static_cast<QAbstractSpinBox&>(minutes) : carrier;
    field.findChild<QLineEdit*>()->setText(t.typed);
    EXPECT_EQ(toolkit::entryOf(field), t.entry);
    EXPECT_EQ(toolkit::fieldComplaint(field).isEmpty(), t.entry == Entry::complete || t.entry == Entry::halfTyped);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NumberFieldTest,
    ::testing::Values(Text{"InRange", false, "432.1", Entry::complete},
                      Text{"AtTheTop", false, "1500", Entry::complete},
                      Text{"Spaces", false, " 200 ", Entry::complete},
                      Text{"Empty", false, "", Entry::halfTyped},
                      Text{"ASign", false, "-", Entry::halfTyped},
                      Text{"APointWithoutDecimals", false, "20.", Entry::halfTyped},
                      Text{"BelowButGrowing", false, "2", Entry::halfTyped},
                      Text{"BelowButGrowingAfterThePoint", false, "19.", Entry::beyondRange},
                      Text{"AboveForGood", false, "1501", Entry::beyondRange},
                      Text{"TooBigToGrowInto", false, "151", Entry::complete},
                      Text{"NegativeCarrier", false, "-5", Entry::beyondRange},
                      Text{"TooManyDecimals", false, "200.25", Entry::tooManyDecimals},
                      Text{"Letters", false, "2e3", Entry::notANumber},
                      Text{"TwoPoints", false, "1.2.3", Entry::notANumber},
                      Text{"WholeMinutes", true, "-5", Entry::complete},
                      Text{"DecimalMinutes", true, "1.5", Entry::notWhole},
                      Text{"MinutesBeyond", true, "100000", Entry::beyondRange},
                      Text{"FarTooLong", true, "1234567890123", Entry::notANumber}),
    testing_support::RowName());

// A field that is not guarded takes what Qt takes and says nothing.
TEST(NumberFieldUnguarded, SaysNothing) {
    int argc = 1;
    QApplication application(argc, arguments);
    QSpinBox plain;
    plain.findChild<QLineEdit*>()->setText("abc");
    EXPECT_EQ(toolkit::entryOf(plain), Entry::complete);
    EXPECT_TRUE(toolkit::fieldComplaint(plain).isEmpty());
}
