// The pieces of the renderer that need no child process: the length
// syntax and the dither of integer samples.

#include "CommandLine.h"
#include "TpdfQuantizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

TEST(Length, AcceptsSecondsMinutesAndHours) {
    const std::pair<const char*, std::uint32_t> good[] = {
        {"1", 1}, {"90", 90}, {"0:05", 5}, {"1:30", 90}, {"60:00", 3600}, {"1:00:00", 3600}, {"24:00:00", 86400},
        {"007", 7},
    };
    for (const auto& [text, seconds] : good) EXPECT_EQ(parseLength(text), seconds) << text;
    for (const char* text : {"", ":", "1:", ":30", "1:5", "1:60", "1:00:60", "1::00", "1:00:00:00", "a", "-1", "1.5",
                             " 1", "1 ", "99999999", "+5"})
        EXPECT_EQ(parseLength(text), std::nullopt) << text;
}

// The exact statistics of triangular dither over rounding: the error has
// mean 0 and variance 1/12 + 1/6 = 1/4 step² whatever the input, so even a
// level of a quarter step survives on average, which plain rounding erases.
TEST(TpdfDither, ErrorIsUnbiasedWithAQuarterStepVarianceAtAnyLevel) {
    const int count = 200000;
    for (double steps : {0.0, 0.25, 0.5, -3.75, 1000.4}) {
        TpdfQuantizer quantizer(16);
        double sum = 0, squares = 0;
        for (int i = 0; i < count; ++i) {
            const std::int32_t q = quantizer.quantize(static_cast<float>(steps / 32768));
            const double error = q - steps;
            ASSERT_LT(std::fabs(error), 1.5) << steps;
            sum += error;
            squares += error * error;
        }
        const double mean = sum / count;
        EXPECT_NEAR(mean, 0.0, 0.005) << steps;
        EXPECT_NEAR(squares / count - mean * mean, 0.25, 0.005) << steps;
    }
}

TEST(TpdfDither, FullScaleStaysInRangeAndNaNIsSilence) {
    for (int bits : {16, 24}) {
        TpdfQuantizer quantizer(bits);
        const std::int32_t top = (1 << (bits - 1)) - 1;
        for (int i = 0; i < 1000; ++i) {
            ASSERT_LE(quantizer.quantize(1.0f), top);
            ASSERT_GE(quantizer.quantize(1.0f), top - 1);
            ASSERT_GE(quantizer.quantize(-1.0f), -top - 1);
            ASSERT_EQ(quantizer.quantize(std::nanf("")), 0);
        }
    }
}

TEST(TpdfDither, LeftJustifiesForLibsndfile) {
    TpdfQuantizer twin24(24), quantizer24(24);
    for (float s : {0.5f, -0.25f, 0.001f}) EXPECT_EQ(quantizer24.quantizeLeftJustified(s), twin24.quantize(s) * 256);
    TpdfQuantizer twin16(16), quantizer16(16);
    for (float s : {0.5f, -0.25f, 0.001f}) EXPECT_EQ(quantizer16.quantizeLeftJustified(s), twin16.quantize(s) * 65536);
}
