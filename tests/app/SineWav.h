#pragma once
// A sound file for the soundscape tests, written without a library.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>

// A stereo 16-bit WAV of a sine at `amplitude`, a second long.
inline void writeSineWav(const std::string& path, double hz, double amplitude) {
    constexpr std::uint32_t rate = 44100, frames = 44100, bytes = frames * 4;
    std::ofstream out(path, std::ios::binary);
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    out << "RIFF";
    put(36 + bytes, 4);
    out << "WAVEfmt ";
    put(16, 4), put(1, 2), put(2, 2), put(rate, 4), put(rate * 4, 4), put(4, 2), put(16, 2);
    out << "data";
    put(bytes, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto sample = static_cast<std::int16_t>(
            std::lround(32767.0 * amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
        put(static_cast<std::uint16_t>(sample), 2), put(static_cast<std::uint16_t>(sample), 2);
    }
}
