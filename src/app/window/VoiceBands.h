#pragma once
// A voice's read-out and band presets, in the window alone. The read-out
// shows what each ear hears and the band of the beat, worked out from the
// carrier and offset controls whenever either moves (typing into a field
// moves its control too), and the preset of that band shows checked. An ear
// below hearing says so, in a warning colour. A preset
// moves the offset control as a person would, so the control's action carries
// the new offset to the controller and the engine as usual; it keeps the
// offset's sign and leaves every other control alone.

#include "common/BeatBands.h"

#include <array>

class QAbstractButton;
class QLabel;
class QSlider;

struct VoiceBands {
    QSlider* carrierControl;
    QSlider* offsetControl;
    QLabel* earsReadout;
    QLabel* beatReadout;
    std::array<QAbstractButton*, beats::kPresets.size()> presets;  // in the table's order
};

// Fills the read-out now and connects everything above.
void connectVoiceBands(const VoiceBands& voice);
// Fills the read-out and the presets from the controls as they stand, for
// controls moved without a signal.
void showVoiceBands(const VoiceBands& voice);
