/*
 * Works through the text once, escaping what a terminal could act on. Printable ASCII is copied as
 * it is, and a multi-byte UTF-8 sequence is copied whole once validated. Any other byte becomes an
 * escape of its own.
 */
#include "cli/Printable.h"

#include <cstdio>

namespace {

void appendHex(std::string& out, unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    out += text;
}

bool appendNamedEscape(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\n': out += "\\n"; return true;
        case '\t': out += "\\t"; return true;
        case '\r': out += "\\r"; return true;
        default: return false;
    }
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at text[i] (shortest form, no
// surrogates, at most U+10FFFF), or 0.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned long codePoint = 0;
    // C0 and C1 could only start an overlong two-byte form, and a lead above F4 would pass
    // U+10FFFF, so neither is accepted.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if (!isContinuation(byte)) return 0;
        codePoint = (codePoint << 6) | (byte & 0x3Fu);
    }
    // Indexed by length: the smallest code point that needs that many bytes. E0 80 AF decodes to
    // 0x2F, below 0x800, so this overlong slash is refused.
    const unsigned long shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < shortest[length] || codePoint > 0x10FFFF) return 0;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
    // U+0080 to U+009F are the C1 controls: a terminal may act on them too.
    if (codePoint <= 0x9F) return 0;
    return length;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
            ++i;
        } else if (const std::size_t length = byte >= 0x80 ? utf8Length(text, i) : 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            if (!appendNamedEscape(out, byte)) appendHex(out, byte);
            // Only one byte is consumed after a failed sequence, so decoding resumes at the very
            // next byte and a valid character there is kept.
            ++i;
        }
    }
    return out;
}
