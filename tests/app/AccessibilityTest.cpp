// What the window tells a screen reader, asked through Qt's accessibility
// interfaces in the test's own process (ScreenReaderTest.cpp asks over the
// real accessibility bus): sliders in their control's unit, presets whose
// action applies them, meters in dBFS.

#include "app/window/LevelMeter.h"
#include "platform/toolkit/QtControls.h"
#include "tests/app/WindowFixture.h"

#include <QAccessible>

namespace {

class AccessibilityTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        wake();
    }
    QAccessibleInterface* accountOf(QObject* object) {
        QAccessibleInterface* account = QAccessible::queryAccessibleInterface(object);
        EXPECT_TRUE(account) << object->objectName().toStdString();
        return account;
    }
    double offset() { return toolkit::QtValueControl::valueAt(*slider("panControl"), slider("panControl")->value()); }
};

struct SliderCase {
    std::string name;
    std::string slider;
    double current, minimum, maximum, step;
    QString said;
};

class SliderAccountTest : public AccessibilityTest, public ::testing::WithParamInterface<SliderCase> {};

}  // namespace

TEST_P(SliderAccountTest, GivesTheValueInTheControlsUnit) {
    const SliderCase& c = GetParam();
    QAccessibleInterface* account = accountOf(slider(c.slider));
    QAccessibleValueInterface* value = account->valueInterface();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->currentValue().toDouble(), c.current);
    EXPECT_EQ(value->minimumValue().toDouble(), c.minimum);
    EXPECT_EQ(value->maximumValue().toDouble(), c.maximum);
    EXPECT_EQ(value->minimumStepSize().toDouble(), c.step);
    EXPECT_EQ(account->text(QAccessible::Value), c.said);
    EXPECT_TRUE(account->text(QAccessible::Description).startsWith(c.said + ". ")) << c.slider;
    EXPECT_TRUE(account->text(QAccessible::Description).endsWith(slider(c.slider)->toolTip())) << c.slider;
    EXPECT_EQ(account->role(), QAccessible::Slider);
}

INSTANTIATE_TEST_SUITE_P(
    Sliders, SliderAccountTest,
    ::testing::Values(SliderCase{"Carrier", "freqControl", 200.0, 20.0, 1500.0, 1.0, "200 Hz"},
                      SliderCase{"Offset", "panControlTwo", 6.0, -40.0, 40.0, 0.1, "6 Hz"},
                      SliderCase{"Loudness", "ampControl", 1.5, 0.0, 4.0, 0.1, "1.5"},
                      SliderCase{"Noise", "noiseControl", 3.0, 0.0, 10.0, 0.1, "3"}),
    RowName());

// Setting the value moves the slider as a person would, so the engine gets it.
TEST_F(AccessibilityTest, SettingASlidersValueMovesItInItsUnit) {
    accountOf(slider("freqControl"))->valueInterface()->setCurrentValue(432.1);
    EXPECT_EQ(slider("freqControl")->value(), 4321);
    EXPECT_EQ(engine().carry.load(), 432.1);
    accountOf(slider("freqControl"))->valueInterface()->setCurrentValue(99999.0);
    EXPECT_EQ(engine().carry.load(), 1500.0);
}

// Qt's own toggle would check the button and leave the offset: each of the
// preset's actions applies it, and the checked state then tells the truth.
TEST_F(AccessibilityTest, EachOfAPresetsActionsAppliesIt) {
    QAbstractButton* theta = button("thetaPreset");
    QAccessibleActionInterface* actions = accountOf(theta)->actionInterface();
    ASSERT_TRUE(actions);
    const QStringList names = actions->actionNames();
    ASSERT_TRUE(names.contains(QAccessibleActionInterface::toggleAction()));
    ASSERT_TRUE(names.contains(QAccessibleActionInterface::pressAction()));

    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(offset(), 6.0);
    EXPECT_EQ(engine().pan.load(), 6.0);
    EXPECT_TRUE(accountOf(theta)->state().checked);
    EXPECT_FALSE(accountOf(button("alphaPreset"))->state().checked);

    accountOf(button("gammaPreset"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(engine().pan.load(), 40.0);
    EXPECT_FALSE(accountOf(theta)->state().checked);
}

// Pressed through its account, Play plays at once; greyed, it does nothing.
TEST_F(AccessibilityTest, PlaysAtOnceWhenPressedAndNotWhenGreyed) {
    accountOf(button("playButton"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(device.running());
    EXPECT_TRUE(accountOf(button("playButton"))->actionInterface()->actionNames().filter("Press").isEmpty());
    EXPECT_EQ(accountOf(button("playButton"))->text(QAccessible::Name), "Play");
}

TEST_F(AccessibilityTest, AMeterGivesItsHeldPeakInDbfs) {
    auto* meter = find<LevelMeter>("levelMeterLeft");
    QAccessibleInterface* account = accountOf(meter);
    ASSERT_TRUE(account->valueInterface());
    EXPECT_EQ(account->valueInterface()->currentValue().toDouble(), LevelMeter::kFloorDb);
    EXPECT_EQ(account->valueInterface()->minimumValue().toDouble(), LevelMeter::kFloorDb);
    EXPECT_EQ(account->valueInterface()->maximumValue().toDouble(), 0.0);
    EXPECT_EQ(account->text(QAccessible::Value), "silent");

    meter->showPeak(0.5f, 0.0);
    EXPECT_NEAR(account->valueInterface()->currentValue().toDouble(), -6.02, 0.005);
    EXPECT_EQ(account->text(QAccessible::Value), "-6.0 dBFS");
    EXPECT_EQ(account->text(QAccessible::Description), "-6.0 dBFS");
}
