// What the window says about its controls: a tooltip on every one, naming
// the range and unit of each value control, and beside loudness and noise
// the peak their setting reaches in dBFS, from what the engine was handed.

#include "app/window/ControlHelp.h"
#include "app/window/ValueControlTable.h"
#include "tests/app/WindowFixture.h"

#include <QLabel>
#include <QLineEdit>

#include <cmath>

namespace {

class HelpTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        wake();
    }
    QLabel* label(const std::string& name) { return find<QLabel>(name); }
};

struct Peak {
    std::string name;
    std::string control;
    int position;
    std::string label;
    std::atomic<double> sinewavedef::*engineValue;
    double peakPerEngineUnit;  // a voice's amplitude is its peak; the noise peaks at a fifth of its level
    QString shown;
};

class PeakTest : public HelpTest, public ::testing::WithParamInterface<Peak> {};

}  // namespace

TEST_F(HelpTest, EveryControlHasATooltip) {
    int controls = 0;
    for (QWidget* w : window().findChildren<QWidget*>()) {
        const bool control = (w->focusPolicy() & Qt::TabFocus) && !qobject_cast<QLineEdit*>(w);
        if (!control && !w->objectName().startsWith("levelMeter")) continue;
        ++controls;
        EXPECT_FALSE(w->toolTip().isEmpty()) << w->objectName().toStdString();
    }
    EXPECT_EQ(controls, 43);  // with the Program section's Pause, Take over and Back
}

TEST_F(HelpTest, ValueControlsNameTheirRangeAndUnitAndTheButtonsTheirShortcut) {
    for (const ValueControlRow& row : kValueControls) {
        const QString range = QString::number(row.tableRow().range.min) + "\u2013" + QString::number(row.tableRow().range.max);
        const QString unit = *row.tableRow().unit ? QString(" ") + row.tableRow().unit : QString();
        for (const char* name : {row.sliderName, row.fieldName}) {
            const QString tip = find<QWidget>(name)->toolTip();
            EXPECT_TRUE(tip.contains(range + unit + ".")) << name << ": " << tip.toStdString();
        }
    }
    EXPECT_TRUE(minutesField()->toolTip().contains("0\u2013720 min")) << minutesField()->toolTip().toStdString();
    EXPECT_TRUE(button("playButton")->toolTip().endsWith("(Alt+P)"));
    EXPECT_TRUE(button("pauseTrigger")->toolTip().endsWith("(Alt+U)"));
}

// The label shows 20·log10 of the peak the engine's value makes, to a tenth.
TEST_P(PeakTest, ShowsThePeakOfWhatTheEngineWasHandedInDbfs) {
    const Peak& p = GetParam();
    slider(p.control)->setValue(p.position);
    EXPECT_EQ(label(p.label)->text().toStdString(), p.shown.toStdString());
    const double peak = (engine().*p.engineValue).load() * p.peakPerEngineUnit;
    EXPECT_EQ(label(p.label)->text(), peakText(peak));
    if (peak > 0.0) {
        EXPECT_NEAR(label(p.label)->text().split(' ').front().toDouble(), 20.0 * std::log10(peak), 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PeakTest,
    ::testing::Values(Peak{"LoudnessAtStart", "ampControl", 150, "ampUnit", &sinewavedef::amp, 1.0, "-16.5 dBFS"},
                      Peak{"LoudestVoice", "ampControlTwo", 400, "ampUnitTwo", &sinewavedef::ampTwo, 1.0, "-8.0 dBFS"},
                      Peak{"SilentVoice", "ampControl", 0, "ampUnit", &sinewavedef::amp, 1.0, "-\u221e dBFS"},
                      Peak{"NoiseAtStart", "noiseControl", 300, "noiseUnit", &sinewavedef::volume, 0.2, "-24.4 dBFS"},
                      Peak{"LoudestNoise", "noiseControl", 1000, "noiseUnit", &sinewavedef::volume, 0.2, "-14.0 dBFS"},
                      Peak{"NoNoise", "noiseControl", 0, "noiseUnit", &sinewavedef::volume, 0.2, "-\u221e dBFS"}),
    RowName());

TEST_F(HelpTest, TheCarrierAndOffsetLabelsKeepTheirUnit) {
    EXPECT_EQ(label("freqUnit")->text(), "Hz");
    EXPECT_EQ(label("panUnitTwo")->text(), "Hz");
}
