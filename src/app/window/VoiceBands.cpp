#include "app/window/VoiceBands.h"

#include "common/BeatBands.h"
#include "common/ControlRanges.h"
#include "platform/toolkit/QtControls.h"
#include "platform/toolkit/SteadyLabel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPalette>
#include <QSlider>
#include <QStringList>

namespace {

double valueOf(const QSlider& control) { return toolkit::QtValueControl::valueAt(control, control.value()); }

QString hertz(double value, int decimals) { return QString::number(value, 'f', decimals) + " Hz"; }

// Ear frequencies move in halves of the controls' tenths: two decimals.
QString earText(double hz) {
    return hertz(hz, 2) + (beats::belowHearing(hz) ? QStringLiteral(" (below hearing)") : QString());
}

QString earsText(const beats::EarFrequencies& ears) {
    return "left ear " + earText(ears.left) + " \u00b7 right ear " + earText(ears.right);
}

QString earsTip(bool warn) {
    QString tip = QString("Each ear's tone: ") + beats::kEarSplitInWords;
    if (warn)
        tip += QString(". An ear below %1 Hz hears no tone: raise the carrier or narrow the offset")
                   .arg(beats::kLowestHeardHz);
    return tip;
}

// An ear below hearing turns the read-out to a warning colour and says why;
// the tip tells which it shows, so nothing is set again while it holds.
void showEars(QLabel* readout, const beats::EarFrequencies& ears) {
    const bool warn = beats::belowHearing(ears.left) || beats::belowHearing(ears.right);
    const QString tip = earsTip(warn);
    if (readout->toolTip() == tip) return;
    QPalette palette;  // none of its own: the window's
    if (warn) {
        palette = readout->palette();
        palette.setColor(QPalette::WindowText, QColor(0xb0, 0x40, 0x00));
    }
    readout->setPalette(palette);
    readout->setToolTip(tip);
}

QString beatText(double offset) {
    const double beat = beats::beatHz(offset);
    const beats::Band band = beats::bandOf(beat);
    if (band == beats::Band::none) return QStringLiteral("no beat");
    return "beat " + hertz(beat, 1) + " \u00b7 " + beats::bandName(band);
}

void show(QLabel* readout, const QString& text) {
    if (toolkit::setTextIfNew(*readout, text)) readout->setAccessibleDescription(text);
}

// Every shape the read-outs take: the ends of the ranges, and the highest
// carrier the widest offset takes an ear below hearing from (two-digit ears).
void holdReadoutSizes(const VoiceBands& voice) {
    const controls::Range carriers = controls::kCarrierHz, offsets = controls::kOffsetHz;
    const double highestBelow = beats::kLowestHeardHz - offsets.min / 2.0 - 0.1;
    QStringList ears, beatsShown;
    for (double carrier : {carriers.min, highestBelow, carriers.max})
        for (double offset : {offsets.min, 0.0, offsets.max})
            ears << earsText(beats::earFrequencies(carrier, offset));
    for (double offset = offsets.min; offset <= offsets.max; offset += 1.0) beatsShown << beatText(offset);
    toolkit::skipShaping(*voice.earsReadout);
    toolkit::skipShaping(*voice.beatReadout);
    toolkit::holdSizeFor(*voice.earsReadout, ears);
    toolkit::holdSizeFor(*voice.beatReadout, beatsShown);
}

}  // namespace

// The preset of the band the beat is in shows checked, whoever set the beat.
void showVoiceBands(const VoiceBands& voice) {
    const double offset = valueOf(*voice.offsetControl);
    const beats::EarFrequencies ears = beats::earFrequencies(valueOf(*voice.carrierControl), offset);
    show(voice.earsReadout, earsText(ears));
    showEars(voice.earsReadout, ears);
    show(voice.beatReadout, beatText(offset));
    const beats::Band band = beats::bandOf(beats::beatHz(offset));
    for (std::size_t i = 0; i < beats::kPresets.size(); ++i)
        voice.presets[i]->setChecked(beats::kPresets[i].band == band);
}

namespace {

// A click has toggled the button already; refreshing afterwards sets it right
// even when the offset was at the preset and so did not move.
void choosePreset(const VoiceBands& voice, const beats::Preset& preset) {
    QSlider& control = *voice.offsetControl;
    control.setValue(toolkit::QtValueControl::positionFor(control, beats::presetOffset(preset, valueOf(control))));
    showVoiceBands(voice);
}

QString presetTip(const beats::Preset& preset) {
    return QString("Sets a beat of %1 Hz, keeping which ear has the higher tone").arg(preset.beatHz);
}

}  // namespace

void connectVoiceBands(const VoiceBands& voice) {
    voice.beatReadout->setToolTip("The beat the ears hear, the difference of their tones, and its band");
    holdReadoutSizes(voice);
    for (QAbstractButton* button : voice.presets) button->setCheckable(true);
    showVoiceBands(voice);
    for (QSlider* control : {voice.carrierControl, voice.offsetControl})
        QObject::connect(control, &QSlider::valueChanged, voice.earsReadout, [voice] { showVoiceBands(voice); });
    for (std::size_t i = 0; i < beats::kPresets.size(); ++i) {
        QAbstractButton* button = voice.presets[i];
        const beats::Preset& preset = beats::kPresets[i];
        button->setToolTip(presetTip(preset));
        button->setAccessibleDescription(presetTip(preset));
        QObject::connect(button, &QAbstractButton::clicked, voice.offsetControl,
                         [voice, &preset] { choosePreset(voice, preset); });
    }
}
