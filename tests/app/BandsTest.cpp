// Each voice's read-out and band presets in the real window: what each ear
// hears and the band of the beat as controls move or numbers are typed, and
// presets that move the offset control so the controller carries the new
// offset to the engine.

#include "common/BeatBands.h"
#include "platform/toolkit/QtControls.h"
#include "tests/app/WindowFixture.h"

#include <QLabel>

using toolkit::QtValueControl;

namespace {

// Voice one's and voice two's names and the engine fields a preset may touch.
struct VoiceNames {
    std::string suffix;
    std::string carrier, offset, offsetField;
    std::atomic<double> sinewavedef::*pan;
    std::atomic<double> sinewavedef::*otherPan;
};

const VoiceNames kVoiceOne{"", "freqControl", "panControl", "panField", &sinewavedef::pan, &sinewavedef::panTwo};
const VoiceNames kVoiceTwo{"Two", "freqControlTwo", "panControlTwo", "panFieldTwo", &sinewavedef::panTwo,
                           &sinewavedef::pan};

class BandsTest : public WindowTest {
protected:
    QLabel* label(const std::string& name) { return find<QLabel>(name); }
    QString ears(const VoiceNames& v) { return label("earsReadout" + v.suffix)->text(); }
    QString beat(const VoiceNames& v) { return label("beatReadout" + v.suffix)->text(); }
    QAbstractButton* preset(beats::Band band, const VoiceNames& v) {
        return button(beats::bandName(band) + ("Preset" + v.suffix));
    }

    // The bands whose preset shows checked.
    std::vector<std::string> checkedPresets(const VoiceNames& v) {
        std::vector<std::string> checked;
        for (const beats::Preset& p : beats::kPresets)
            if (preset(p.band, v)->isChecked()) checked.push_back(beats::bandName(p.band));
        return checked;
    }

    // Everything of the engine a preset must leave alone.
    std::vector<double> untouched(const VoiceNames& v) {
        const sinewavedef& e = engine();
        return {e.carry, e.carryTwo, e.amp, e.ampTwo, e.volume, (e.*v.otherPan).load()};
    }
};

struct Shown {
    std::string name;
    const VoiceNames* voice;
    // Either slider positions, or numbers typed into the fields when set.
    int carrierPosition, offsetPosition;
    QString typedCarrier, typedOffset;
    QString ears, beat;
    std::vector<std::string> checked;
};

class ReadoutTest : public BandsTest, public ::testing::WithParamInterface<Shown> {};

}  // namespace

TEST_F(BandsTest, ReadOutsShowTheInitialControlsAtStartUp) {
    wake();
    EXPECT_EQ(ears(kVoiceOne), "left ear 205.00 Hz \u00b7 right ear 195.00 Hz");
    EXPECT_EQ(beat(kVoiceOne), "beat 10.0 Hz \u00b7 alpha");
    EXPECT_EQ(ears(kVoiceTwo), "left ear 153.00 Hz \u00b7 right ear 147.00 Hz");
    EXPECT_EQ(beat(kVoiceTwo), "beat 6.0 Hz \u00b7 theta");
    EXPECT_EQ(checkedPresets(kVoiceOne), std::vector<std::string>{"alpha"});
    EXPECT_EQ(checkedPresets(kVoiceTwo), std::vector<std::string>{"theta"});
    // A screen reader is told the same.
    EXPECT_EQ(label("earsReadout")->accessibleDescription(), ears(kVoiceOne));
    EXPECT_EQ(label("beatReadoutTwo")->accessibleDescription(), beat(kVoiceTwo));
}

TEST_P(ReadoutTest, FollowsTheControls) {
    wake();
    const Shown& row = GetParam();
    const VoiceNames& v = *row.voice;
    if (row.typedCarrier.isEmpty()) {
        slider(v.carrier)->setValue(row.carrierPosition);
        slider(v.offset)->setValue(row.offsetPosition);
    } else {
        type(field("freqField" + v.suffix), row.typedCarrier);
        type(field(v.offsetField), row.typedOffset);
    }
    EXPECT_EQ(ears(v).toStdString(), row.ears.toStdString());
    EXPECT_EQ(beat(v).toStdString(), row.beat.toStdString());
    EXPECT_EQ(checkedPresets(v), row.checked);
    EXPECT_EQ(label("beatReadout" + v.suffix)->accessibleDescription(), row.beat);
}

INSTANTIATE_TEST_SUITE_P(
    Voices, ReadoutTest,
    ::testing::Values(
        Shown{"NegativeOffsetPutsTheHigherToneRight", &kVoiceOne, 2000, -100, {}, {},
              "left ear 195.00 Hz \u00b7 right ear 205.00 Hz", "beat 10.0 Hz \u00b7 alpha", {"alpha"}},
        Shown{"HalfTenthsOfAHertz", &kVoiceTwo, 4321, 1, {}, {},
              "left ear 432.15 Hz \u00b7 right ear 432.05 Hz", "beat 0.1 Hz \u00b7 delta", {"delta"}},
        Shown{"NoOffsetNoBeat", &kVoiceOne, 1500, 0, {}, {}, "left ear 150.00 Hz \u00b7 right ear 150.00 Hz",
              "no beat", {}},
        Shown{"JustBelowThetaIsDelta", &kVoiceTwo, 2000, -39, {}, {},
              "left ear 198.05 Hz \u00b7 right ear 201.95 Hz", "beat 3.9 Hz \u00b7 delta", {"delta"}},
        Shown{"ThirteenIsBeta", &kVoiceOne, 2000, 130, {}, {}, "left ear 206.50 Hz \u00b7 right ear 193.50 Hz",
              "beat 13.0 Hz \u00b7 beta", {"beta"}},
        Shown{"TypedCarrierAndOffset", &kVoiceOne, 0, 0, "432.1", "-30",
              "left ear 417.10 Hz \u00b7 right ear 447.10 Hz", "beat 30.0 Hz \u00b7 gamma", {"gamma"}},
        Shown{"TypedIntoVoiceTwo", &kVoiceTwo, 0, 0, "20", "8",
              "left ear 24.00 Hz \u00b7 right ear 16.00 Hz (below hearing)", "beat 8.0 Hz \u00b7 alpha", {"alpha"}}),
    RowName());

struct PresetCase {
    std::string name;
    const VoiceNames* voice;
    int offsetBefore;  // slider position
    beats::Band band;
    double offsetAfter;
};

class PresetTest : public BandsTest, public ::testing::WithParamInterface<PresetCase> {};

// Through the slider's own action: the controller shows the offset in the
// field and hands it to the engine; no carrier, loudness, noise or the other
// voice's offset moves.
TEST_P(PresetTest, MovesTheOffsetControlThroughTheController) {
    wake();
    const PresetCase& row = GetParam();
    const VoiceNames& v = *row.voice;
    slider(v.offset)->setValue(row.offsetBefore);
    const std::vector<double> before = untouched(v);

    preset(row.band, v)->click();

    EXPECT_EQ(QtValueControl::valueAt(*slider(v.offset), slider(v.offset)->value()), row.offsetAfter);
    EXPECT_EQ(field(v.offsetField)->value(), row.offsetAfter);
    EXPECT_EQ((engine().*v.pan).load(), row.offsetAfter);
    EXPECT_EQ(untouched(v), before);
    EXPECT_EQ(checkedPresets(v), std::vector<std::string>{beats::bandName(row.band)});
}

INSTANTIATE_TEST_SUITE_P(
    Presets, PresetTest,
    ::testing::Values(PresetCase{"DeltaFromPositive", &kVoiceOne, 100, beats::Band::delta, 2.0},
                      PresetCase{"ThetaKeepsTheRightEarHigher", &kVoiceOne, -100, beats::Band::theta, -6.0},
                      PresetCase{"AlphaFromNoOffset", &kVoiceTwo, 0, beats::Band::alpha, 10.0},
                      PresetCase{"BetaOnVoiceTwo", &kVoiceTwo, 60, beats::Band::beta, 20.0},
                      PresetCase{"GammaAtTheEndOfTheRange", &kVoiceTwo, -5, beats::Band::gamma, -40.0},
                      PresetCase{"AlphaWhereItAlreadyIs", &kVoiceOne, 100, beats::Band::alpha, 10.0}),
    RowName());

// The lowest carrier with the widest offset takes an ear to 0 Hz: the
// read-out says so in a warning colour and its tooltip says why, until the
// ear is back within hearing.
TEST_F(BandsTest, AnEarBelowHearingIsSaidSo) {
    wake();
    QLabel* readout = label("earsReadout");
    const QColor usual = readout->palette().color(QPalette::WindowText);
    slider("freqControl")->setValue(200);
    slider("panControl")->setValue(-400);
    EXPECT_EQ(ears(kVoiceOne), "left ear 0.00 Hz (below hearing) \u00b7 right ear 40.00 Hz");
    EXPECT_EQ(readout->accessibleDescription(), ears(kVoiceOne));
    EXPECT_NE(readout->palette().color(QPalette::WindowText), usual);
    EXPECT_TRUE(readout->toolTip().contains("below 20 Hz")) << readout->toolTip().toStdString();

    slider("freqControl")->setValue(400);  // 40 Hz: ears at 20 and 60
    EXPECT_EQ(ears(kVoiceOne), "left ear 20.00 Hz \u00b7 right ear 60.00 Hz");
    EXPECT_EQ(readout->palette().color(QPalette::WindowText), usual);
    EXPECT_FALSE(readout->toolTip().contains("below"));
}

// The presets are tab stops; Space presses the focused one.
TEST_F(BandsTest, APresetIsChosenFromTheKeyboard) {
    wake();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    field("panFieldTwo")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), preset(beats::Band::theta, kVoiceTwo));
    slider("panControlTwo")->setValue(-150);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(engine().panTwo.load(), -6.0);
    EXPECT_EQ(field("panFieldTwo")->value(), -6.0);
    EXPECT_EQ(beat(kVoiceTwo), "beat 6.0 Hz \u00b7 theta");
}

TEST_F(BandsTest, ReadOutsAndPresetsHaveAccessibleNames) {
    for (const VoiceNames* v : {&kVoiceOne, &kVoiceTwo}) {
        EXPECT_FALSE(label("earsReadout" + v->suffix)->accessibleName().isEmpty());
        EXPECT_FALSE(label("beatReadout" + v->suffix)->accessibleName().isEmpty());
        for (const beats::Preset& p : beats::kPresets) {
            QAbstractButton* b = preset(p.band, *v);
            EXPECT_TRUE(b->accessibleName().contains(beats::bandName(p.band)));
            EXPECT_TRUE(b->accessibleDescription().contains(QString::number(p.beatHz) + " Hz"));
        }
    }
}
