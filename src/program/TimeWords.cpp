// Time words: clock times, NOW, and the "+" pieces that chain onto them.

#include "program/SequenceFile.h"

#include <algorithm>
#include <cstdio>

namespace program::detail {

namespace {

// Turns a time word into an optional anchor, clock or NOW, and a sum of "+" pieces in seconds.
// readTime lets readAnchor take the front of the word, then reads each piece with the same
// hh:mm[:ss] parser that serves clock times, only with a higher hour limit. clockText goes the
// other way, for messages.
constexpr int kLastClockHour = 23;
constexpr int kLastDurationHour = 99;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One or two digits for hours, exactly two for minutes and seconds.
std::optional<int> readField(std::string_view text, std::size_t minDigits, int largest) {
    if (text.size() < minDigits || text.size() > 2) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > largest) return std::nullopt;
    return value;
}

// hh:mm or hh:mm:ss with hours up to `lastHour`.
std::optional<std::int64_t> readHoursMinutes(std::string_view word, int lastHour) {
    const std::size_t first = word.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = word.find(':', first + 1);
    // Without a second colon the count is npos, which takes the rest of the word. Extra colons end
    // up in the last field, where readField refuses them.
    const std::string_view minutesText = word.substr(first + 1, second == std::string_view::npos ? second : second - first - 1);
    const auto hours = readField(word.substr(0, first), 1, lastHour);
    const auto minutes = readField(minutesText, 2, 59);
    const auto seconds = second == std::string_view::npos ? std::optional<int>(0) : readField(word.substr(second + 1), 2, 59);
    if (!hours || !minutes || !seconds) return std::nullopt;
    return std::int64_t{*hours} * 3600 + *minutes * 60 + *seconds;
}

// The absolute piece at the front, if any; returns where the "+" pieces start.
std::optional<std::size_t> readAnchor(std::string_view word, LineTime& time) {
    // Whatever follows NOW is left to readTime, which accepts only "+" there.
    if (word.substr(0, 3) == "NOW") {
        time.anchor = LineTime::Anchor::now;
        return 3;
    }
    // Reads the first character unchecked, so readTime turns away an empty word beforehand.
    if (word.front() == '+') return 0;
    const std::size_t end = std::min(word.find('+'), word.size());
    const auto clock = readHoursMinutes(word.substr(0, end), kLastClockHour);
    if (!clock) return std::nullopt;
    time.anchor = LineTime::Anchor::clock;
    time.clockSeconds = *clock;
    return end;
}

}  // namespace

std::optional<std::int64_t> readDuration(std::string_view word) { return readHoursMinutes(word, kLastDurationHour); }

bool readTime(std::string_view word, LineTime& time, std::string& message) {
    time = {};
    // Written up front so that each early return below already has its message; success clears it.
    message = "malformed time " + quoted(word) + "; times are hh:mm[:ss], NOW or +hh:mm[:ss], chained";
    if (word.empty()) return false;
    const auto start = readAnchor(word, time);
    if (!start) return false;
    // "23:30+00:00:10" starts here at 5 with clockSeconds 84600 and adds 10 to the offset. A
    // trailing "+" leaves an empty piece, which readDuration refuses.
    for (std::size_t pos = *start; pos < word.size();) {
        if (word[pos] != '+') return false;
        const std::size_t next = std::min(word.find('+', pos + 1), word.size());
        const auto piece = readDuration(word.substr(pos + 1, next - pos - 1));
        if (!piece) return false;
        time.offsetSeconds += *piece;
        pos = next;
    }
    message.clear();
    return true;
}

std::string clockText(std::int64_t seconds) {
    // The sign is split off so that the remainders below are never negative: -75 gives "-0:01:15".
    // Hours do not wrap at a day, so 90061 gives "25:01:01".
    const long long magnitude = seconds < 0 ? -static_cast<long long>(seconds) : seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", seconds < 0 ? "-" : "", magnitude / 3600,
                  magnitude / 60 % 60, magnitude % 60);
    return text;
}

}  // namespace program::detail
