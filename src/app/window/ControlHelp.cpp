/*
 * Puts tooltips on the controls and keeps a dBFS peak beside those sliders whose table row can
 * work one out. Value controls draw their text from their row, the others from a list keyed by
 * object name. explainValueControl sets the label up and then ties it to the slider, so showPeak
 * runs again on each valueChanged. A slider moved with its signals blocked never reaches that
 * connection, and whoever moves it must call showPeak.
 */
#include "app/window/ControlHelp.h"

#include "platform/toolkit/QtControls.h"
#include "platform/toolkit/SteadyLabel.h"
#include "app/window/ValueControlTable.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QKeySequence>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <QWidget>

#include <cmath>

namespace {

// Ten significant digits without trailing zeros: 200.0 gives "200" and 0.5 gives "0.5".
QString number(double value) { return QString::number(value, 'g', 10); }

// The unit may be empty, which leaves out the space after the range, but not null, since its first
// character is read.
QString rangeText(double minimum, double maximum, const char* unit) {
    QString text = number(minimum) + "\u2013" + number(maximum);
    return *unit ? text + ' ' + unit : text;
}

QString valueTip(const ValueControlRow& row) {
    return QString(row.help) + ". " + rangeText(row.tableRow().range.min, row.tableRow().range.max, row.tableRow().unit) + ".";
}

constexpr const char* kFieldHint = " Type a number and press Enter; Escape puts the value back.";
constexpr const char* kPeakTip = "The peak this setting reaches, in dBFS: decibels below full scale";

// The buttons say their shortcut, Alt and the letter underlined.
QString withShortcut(const QString& tip, QWidget& control) {
    auto* button = qobject_cast<QAbstractButton*>(&control);
    // Taken from the text, "&Play" giving Alt+P, because the control panel clears the button's own
    // shortcut when it sets up one for the window.
    const QKeySequence mnemonic = button ? QKeySequence::mnemonic(button->text()) : QKeySequence();
    return mnemonic.isEmpty() ? tip : tip + " (" + mnemonic.toString(QKeySequence::NativeText) + ")";
}

struct OtherControl {
    const char* name;
    const char* tip;
};

const OtherControl kOtherControls[] = {
    {"playButton", "Plays both voices and the noise"},
    {"stopButton", "Stops the sound, with a fade too short to click"},
    {"startTrigger", "Starts the sleep timer from the minutes shown"},
    {"pauseTrigger", "Pauses the sleep timer, keeping the minutes shown"},
    {"openProgramButton", "Opens a sequence file and makes it the program Play plays"},
    {"soundscapeButton", "Chooses a sound file (WAV, FLAC, Ogg Vorbis, MP3) that plays, looped, under the tones"},
    {"soundscapeNone", "Plays no soundscape"},
    {"soundscapeLevel", "The soundscape's level: 100 % plays it as recorded; a program with mix voices sets its own"},
    {"levelMeterLeft", "The peak the left ear gets, in dBFS, held for 1.5 s; the square lights at full scale"},
    {"levelMeterRight", "The peak the right ear gets, in dBFS, held for 1.5 s; the square lights at full scale"},
};

}  // namespace

QString peakText(double fraction) {
    // Written as a negation so that NaN reads as silence too, along with zero and negatives, which
    // have no finite logarithm. Half of full scale, 0.5, gives 20 * log10(0.5) = -6.02, shown as
    // "-6.0 dBFS".
    if (!(fraction > 0.0)) return QStringLiteral("-\u221e dBFS");
    return QString::number(20.0 * std::log10(fraction), 'f', 1) + " dBFS";
}

void showPeak(const ValueControlRow& row, const QSlider& slider, QLabel& label) {
    toolkit::setTextIfNew(label, peakText(row.peakOf(toolkit::QtValueControl::valueAt(slider, slider.value()))));
}

namespace {

// Silence, the least step above it (the lowest finite peak) and the top.
void holdPeakSize(const ValueControlRow& row, const QSlider& slider, QLabel& label) {
    QStringList shapes;
    for (int position : {slider.minimum(), slider.minimum() + 1, slider.maximum()})
        shapes << peakText(row.peakOf(toolkit::QtValueControl::valueAt(slider, position)));
    toolkit::skipShaping(label);
    toolkit::holdSizeFor(label, shapes);
}

}  // namespace

void explainValueControl(const ValueControlRow& row, QSlider& slider, QDoubleSpinBox& field, QLabel& label) {
    slider.setToolTip(valueTip(row));
    slider.setProperty("unit", QString(row.tableRow().unit));  // what a screen reader says after the value
    field.setToolTip(valueTip(row) + kFieldHint);
    // A row without a peak conversion stops here, its label untouched.
    if (!row.peakOf) return;
    label.setToolTip(kPeakTip);
    label.setAccessibleName(slider.accessibleName() + " peak");
    holdPeakSize(row, slider, label);
    showPeak(row, slider, label);
    // The row is held by reference and must outlive the connection; with the label as context, the
    // connection ends when either widget is destroyed.
    QObject::connect(&slider, &QSlider::valueChanged, &label,
                     [&row, &slider, &label] { showPeak(row, slider, label); });
}

void explainOtherControls(QWidget& window) {
    for (const OtherControl& other : kOtherControls)
        if (auto* control = window.findChild<QWidget*>(other.name))
            control->setToolTip(withShortcut(other.tip, *control));
    // The range is read from the field now, so a later change to its limits would not show in the
    // tooltip.
    if (auto* minutes = window.findChild<QSpinBox*>("timerDelay"))
        minutes->setToolTip("Whole minutes until the sleep timer stops the sound; while it runs, the count goes "
                            "down once a minute. " +
                            rangeText(minutes->minimum(), minutes->maximum(), "min") + "." + kFieldHint);
}
