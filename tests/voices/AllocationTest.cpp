// The render call must not allocate: every operator new is counted while it runs.

#include "tests/support/CountedAllocations.h"
#include "tests/voices/BankFixture.h"
#include "tests/voices/FakeSoundscape.h"

#include <gtest/gtest.h>


using testing_support::allocations;
using testing_support::counting;

using namespace voices_test;

TEST(Allocation, RenderAllocatesNothingForAnyKind) {
    voices::BankSetup setup;
    // Filled because the voice `shaped` below names table 5.
    setup.waveTables[5] = {0, 1, 0.3};
    setup.boost = {{40, 2}, {200, 1}};
    FakeSoundscape soundscape(kRate, 440, 660, 0.3);
    voices::VoiceBank bank(kRate, setup, &soundscape);
    Voice shaped = tone(180, 5, 0.05);
    shaped.table = 5;
    VoiceSet set = setOf({tone(200, 10, 0.05), shaped, voiceOf(Kind::isochronic, 300, 6, 0.05),
                          voiceOf(Kind::white, 0, 0, 0.05), voiceOf(Kind::pink, 0, 0, 0.05), voiceOf(Kind::brown, 0, 0, 0.05),
                          voiceOf(Kind::bell, 500, 0, 0.05), voiceOf(Kind::spin, 300, 0.5, 0.05),
                          voiceOf(Kind::brownSpin, 300, 0.5, 0.05), voiceOf(Kind::whiteSpin, 300, 0.5, 0.05),
                          voiceOf(Kind::mix, 0, 0, 0.05), voiceOf(Kind::mixSpin, 300, 0.5, 0.5),
                          voiceOf(Kind::mixPulse, 0, 2, 0.5), voiceOf(Kind::mixBeat, 0, 10, 0.5),
                          tone(60, 4, 0.05, Wave::square), tone(400, 0, 0.05, Wave::sawtooth)});
    // Allocated before counting starts, since the vector itself uses operator new.
    std::vector<float> buffer(2 * 4096);
    // No warm-up call comes first, so whatever the first render sets up is counted too.
    counting = true;
    for (int call = 0; call < 300; ++call) {
        if (call == 150)
            for (Voice& voice : set) ++voice.serial;  // every voice afresh takes the same path
        // The change compounds, so each call brings new carriers: 200 Hz ends near 270, while
        // those at 0 stay there.
        for (Voice& voice : set) voice.carrierHz *= 1.001;
        // Lengths step by 37 and wrap: call 0 asks for 1, call 110 for 4071, call 111 for 12. The
        // modulo keeps them within the buffer's 4096.
        bank.render(set, buffer.data(), std::uint32_t(1 + (call * 37) % 4096));
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    // Must follow the zero check, because the probe adds one to the same total; a 1 here shows the
    // zero came from a working counter.
    EXPECT_EQ(testing_support::allocationsAfterAProbe(), 1);
}
