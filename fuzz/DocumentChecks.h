#pragma once
// What the editor's document must hold for any text, shared by its fuzz
// target and the seeded fuzz test: it keeps the text byte for byte; check()
// refuses exactly what the reader refuses, at lines of the text; rewriting
// every set, time line and option from what was read of them keeps a playable
// program playable and sounding the same; and edits chosen by `choices`
// either fail, changing nothing, or leave a text the reader can judge.

#include "program/ProgramParser.h"
#include "program/SequenceDocument.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzing {

// Empty when everything holds, otherwise what did not.
inline std::string documentFault(const program::SequenceDocument& document) {
    const std::vector<program::LineMessage> faults = document.check();
    const bool accepted = program::parseProgram(document.text(), "fuzz.sbg").program.has_value();
    if (accepted != faults.empty()) return accepted ? "check() faults a text the reader plays" : "check() passes a refused text";
    for (const program::LineMessage& fault : faults)
        if (fault.line < 0 || fault.line > document.lineCount() + 1 || fault.message.empty())
            return "check() names a line outside the text";
    return {};
}

// The same voices at moments across both programs' span.
inline std::string soundFault(std::string_view before, std::string_view after) {
    const program::ParseResult a = program::parseProgram(before, "fuzz.sbg"), b = program::parseProgram(after, "fuzz.sbg");
    if (!a.program || !b.program) return "a rewritten text is refused";
    if (a.program->lengthSeconds() != b.program->lengthSeconds()) return "rewriting every line changed the length";
    const double span = program::plotSpanSeconds(*a.program);
    for (int i = 0; i <= 64; ++i) {
        const voices::VoiceSet x = a.program->voicesAt(span * i / 64), y = b.program->voicesAt(span * i / 64);
        for (std::size_t p = 0; p < x.size(); ++p)
            if (x[p].kind != y[p].kind || x[p].wave != y[p].wave || x[p].table != y[p].table ||
                x[p].carrierHz != y[p].carrierHz || x[p].beatHz != y[p].beatHz || x[p].amplitude != y[p].amplitude ||
                x[p].serial != y[p].serial)
                return "rewriting every line changed position " + std::to_string(p + 1) + " at " +
                       std::to_string(span * i / 64) + " s";
    }
    return {};
}

inline std::string documentHolds(std::string_view text, std::string_view choices) {
    using program::SequenceDocument;
    SequenceDocument document = SequenceDocument::fromText(text);
    if (document.text() != text) return "the text did not come back byte for byte";
    if (std::string fault = documentFault(document); !fault.empty()) return fault;
    const bool accepted = document.check().empty();

    for (std::size_t i = 0; i < document.sets().size(); ++i) (void)document.setVoices(i, document.sets()[i].voices);
    for (std::size_t i = 0; i < document.steps().size(); ++i) (void)document.setStep({-1, i}, document.steps()[i].fields);
    for (std::size_t b = 0; b < document.blocks().size(); ++b)
        for (std::size_t i = 0; i < document.blocks()[b].steps.size(); ++i)
            (void)document.setStep({static_cast<int>(b), i}, document.blocks()[b].steps[i].fields);
    // The same options change nothing, so they go round by way of one more.
    program::DocumentOptions quiet = document.options();
    quiet.other.insert(quiet.other.begin(), "-Q");
    const program::DocumentOptions options = document.options();
    if (document.setOptions(quiet)) (void)document.setOptions(options);
    if (accepted && !document.check().empty())
        return "rewriting every line made a playable text unplayable: " + document.check().front().message;
    if (accepted) {
        if (std::string fault = soundFault(text, document.text()); !fault.empty()) return fault;
    }

    for (std::size_t k = 0; k + 2 < choices.size(); k += 3) {
        const auto what = static_cast<unsigned char>(choices[k]);
        const auto a = static_cast<unsigned char>(choices[k + 1]), b = static_cast<unsigned char>(choices[k + 2]);
        const std::string before = document.text();
        program::EditResult result;
        const std::size_t sets = document.sets().size(), steps = document.steps().size();
        switch (what % 8) {
        case 0:
            if (sets) {
                program::VoiceFields voice{static_cast<voices::Kind>(b % 14), std::nullopt, voices::kNoTable,
                                           static_cast<double>(a), (b % 7) - 3.0, (a % 50) * 1.0};
                result = document.addVoice(a % sets, 0, voice);
            }
            break;
        case 1: if (sets) result = document.removeVoice(a % sets, b % 4); break;
        case 2: if (sets) result = document.renameSet(a % sets, "n" + std::to_string(b)); break;
        case 3: if (sets) result = document.removeSet(a % sets); break;
        case 4: if (sets) result = document.addStep({-1, b % (steps + 1)}, {SequenceDocument::relativeTime(a * 7), document.sets()[a % sets].name}); break;
        case 5: if (steps) result = document.removeStep({-1, a % steps}); break;
        case 6: if (steps) result = document.moveStep({-1, a % steps}, b % steps); break;
        default: result = document.addSet("s" + std::to_string(a), {{}}); break;
        }
        if (!result && document.text() != before) return "a refused edit changed the text: " + result.error;
        if (std::string fault = documentFault(document); !fault.empty()) return fault;
    }
    return {};
}

}  // namespace fuzzing
