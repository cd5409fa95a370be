#pragma once
// What the window says about its controls: a tooltip on each (what it does,
// its range and unit, its shortcut), the unit a screen reader gives a value
// control's slider, and beside loudness and noise the peak their setting
// reaches in dBFS, worked out by the conversion the controller hands the
// engine.

#include <string>

class QDoubleSpinBox;
class QLabel;
class QSlider;
class QString;
class QWidget;
struct ValueControlRow;

// A peak as a fraction of full scale, in dBFS with one decimal ("-6.0 dBFS",
// "-\u221e dBFS" for silence).
QString peakText(double fraction);

// The row's tooltips and unit on its slider and field; for loudness and noise
// the label beside the field shows the peak from now on.
void explainValueControl(const ValueControlRow& row, QSlider& slider, QDoubleSpinBox& field, QLabel& label);

// The peak beside loudness or noise, from its slider as it stands.
void showPeak(const ValueControlRow& row, const QSlider& slider, QLabel& label);

// Tooltips for the window's other controls, those of them that it has.
void explainOtherControls(QWidget& window);
