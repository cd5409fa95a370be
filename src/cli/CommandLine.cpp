/*
 * Turns argv into RenderSettings or an exit code. CLI11 checks single options through the
 * validators built here; parseCommandLine then loads or generates a program, settles the length,
 * and checks program and file format against the sample rate. Each of these steps returns
 * kExitSuccess, or prints its message and returns kExitBadUsage, and the first failure ends the
 * parse. The order counts: the length may come from the program, the program is checked at the
 * final rate, and the WAV size limit needs both rate and length.
 */
#include "cli/CommandLine.h"

#include "common/BeatBands.h"
#include "common/ControlTable.h"
#include "cli/Printable.h"
#include "cli/ProgramChoice.h"
#include "hal/StreamFormat.h"
#include "platform/soundscape/SoundscapeSource.h"
#include "program/ProgramParser.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

// One day, 86400 seconds; the limit itself is accepted.
constexpr std::uint32_t kMaxSeconds = 24 * 3600;
// A WAV file counts its bytes in 32 bits; leave room for the header chunks.
constexpr std::uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 4096;

// %g keeps six significant digits and drops trailing zeros, so 10.0 reads "10" and 0.50 reads
// "0.5".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Hours are not padded, minutes and seconds are: 3725 gives "1:02:05".
std::string clock(std::uint32_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// row.unit must not be null, since its first character is read; an empty unit adds nothing after
// the range.
std::string boundsOf(const controls::ControlRow& row) {
    return number(row.range.min) + " to " + number(row.range.max) + (*row.unit ? std::string(" ") + row.unit : "");
}

// A number within one control's bounds; NaN and infinities are outside all of them.
CLI::Validator within(controls::Range range, const std::string& bounds) {
    // The lambda holds copies of range and bounds because CLI11 runs it later, during the parse.
    // It follows CLI11's convention: an empty string accepts the input, any other text is the
    // error.
    return CLI::Validator(
        [range, bounds](std::string& input) -> std::string {
            double value = 0;
            // The range is looked at only after the text has converted, so value is never tested
            // on a failed conversion.
            if (!CLI::detail::lexical_cast(input, value) || !range.contains(value))
                return "'" + input + "' is not a number from " + bounds;
            return {};
        },
        "");
}

bool isLoudness(const controls::ControlRow& row) {
    return row.id == controls::Control::loudness || row.id == controls::Control::loudnessTwo;
}

// One of the window's controls: its bounds and default in the help, checked on input.
CLI::Option* addControl(CLI::App& app, const controls::ControlRow& row, double& value) {
    // Only the two loudness rows carry this remark; the value is a level, not an amplitude.
    const std::string scale = isLoudness(row) ? ", peaking at value/10 of full scale" : "";
    // number(value) is read while the options are being built, before parsing can overwrite it, so
    // it is the default.
    const std::string help = std::string(row.what) + ": " + boundsOf(row) + scale + " (default " + number(value) +
                             ", as the window starts)";
    // CLI11 keeps a reference to value and writes to it during the parse, so the variable must
    // stay in place until then.
    return app.add_option(std::string("--") + row.option, value, help)
        ->type_name(*row.unit ? "HZ" : "LEVEL")
        ->check(within(row.range, boundsOf(row)));
}

// The match is exact and case-sensitive: "Float" is refused where "float" is a choice.
CLI::Validator oneOf(const std::vector<std::string>& choices, const std::string& wording) {
    return CLI::Validator(
        [choices, wording](std::string& input) -> std::string {
            for (const std::string& choice : choices)
                if (input == choice) return {};
            return "'" + input + "' is not " + wording;
        },
        "");
}

// Shared by the help text and the validator's error, so that both state the same limits.
std::string lengthWording() { return "SECONDS, M:SS or H:MM:SS, from 1 second to " + clock(kMaxSeconds); }

CLI::Validator lengthValidator() {
    return CLI::Validator(
        [wording = lengthWording()](std::string& input) -> std::string {
            // parseLength judges only the form, so the limits are applied here: "0:00" parses to 0
            // and is refused, "24:00:00" passes, 86401 does not.
            const auto seconds = parseLength(input);
            if (!seconds || *seconds < 1 || *seconds > kMaxSeconds) return "'" + input + "' is not " + wording;
            return {};
        },
        "");
}

// The suffix must be given in lower case, because only the text is lowered: "SONG.WAV" matches
// ".wav".
bool endsWithIgnoringCase(const std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = text[text.size() - suffix.size() + i];
        // tolower is undefined for negative values other than EOF, which a plain char holds for
        // non-ASCII bytes where char is signed; hence the cast.
        if (std::tolower(static_cast<unsigned char>(c)) != suffix[i]) return false;
    }
    return true;
}

int bytesPerSample(FileAudioDevice::Samples samples) {
    switch (samples) {
        case FileAudioDevice::Samples::Float32: return 4;
        case FileAudioDevice::Samples::Int24: return 3;
        case FileAudioDevice::Samples::Int16: return 2;
    }
    return 4;
}

constexpr char kProgramName[] = "binaural-render";

// Returns the exit code so that a caller can report and leave in one statement. The message may
// quote what the user typed, so it passes through printable first.
int usageError(const std::string& message) {
    std::cerr << kProgramName << ": " << printable(message) << "\nRun with --help for more information.\n";
    return kExitBadUsage;
}

// CLI11's own messages quote what was typed, so they are made printable too.
std::string failureMessage(const CLI::App*, const CLI::Error& e) {
    return std::string(kProgramName) + ": " + printable(e.what()) + "\nRun with --help for more information.\n";
}

// An option that takes a value, given more than once; CLI11 would only say
// how many values it expected.
const CLI::Option* repeatedOption(const CLI::App& app) {
    // A type size of 0 marks a flag, which may be repeated. Positionals are skipped, so a surplus
    // FILE keeps CLI11's own message.
    for (const CLI::Option* option : app.get_options())
        if (option->get_type_size() != 0 && !option->get_positional() && option->count() > 1) return option;
    return nullptr;
}

std::string timesGiven(std::size_t count) { return count == 2 ? "twice" : std::to_string(count) + " times"; }

int loadProgram(RenderSettings& s, const std::string& programText) {
    ChosenProgram chosen = chooseProgram(programText);
    if (!chosen.program) return usageError("--program: " + chosen.error);
    s.program = std::move(chosen.program);
    return kExitSuccess;
}

// Refused before any file is made: an ear the rate cannot carry, a
// soundscape that does not open.
int prepareProgram(RenderSettings& s) {
    // Steady controls need none of these checks.
    if (!s.program) return kExitSuccess;
    if (const std::optional<std::string> refusal = s.program->refusalAt(s.sampleRate)) return usageError(*refusal);
    const std::string& path = s.program->soundscapePath();
    if (path.empty()) return kExitSuccess;
    // Opened at the rate of the render, and kept in the settings rather than opened only as a
    // test.
    soundscape::OpenedSoundscape opened = soundscape::SoundscapeSource::open(path, s.sampleRate);
    if (!opened.source) return usageError(opened.error);
    s.soundscape = std::move(opened.source);
    return kExitSuccess;
}

// What -p would say in a sequence file's option line: "drop 00ds+".
int generateProgram(RenderSettings& s, const std::string& words) {
    program::ParseResult generated = program::generate(words);
    if (!generated.program) return usageError(generated.error.text());
    s.program = std::move(generated.program);
    return kExitSuccess;
}

// -l when given, else the program's own length.
int chooseLength(RenderSettings& s, const std::string& lengthText, const std::string& programText) {
    // A given length wins over the program's own, so a program without an end can be rendered too.
    if (!lengthText.empty()) {
        s.seconds = *parseLength(lengthText);
        return kExitSuccess;
    }
    if (!s.program) return usageError("--length is required, unless a --program with an end gives it");
    const std::string program = "--program: '" + programText + "'";
    const std::optional<double> length = s.program->lengthSeconds();
    if (!length)
        return usageError(program + " has no end (no -E or -L in it); give the length to render with -l/--length");
    // Written as a negated comparison so that NaN is refused as well.
    if (!(*length >= 1)) return usageError(program + " lasts less than a second; give -l/--length");
    if (*length > kMaxSeconds)
        return usageError(program + " lasts " + clock(static_cast<std::uint32_t>(std::ceil(*length))) +
                          ", more than the " + clock(kMaxSeconds) +
                          " a file may hold; give -l/--length to render its start");
    // Rounded up so that the program's last fraction of a second is kept: 90.2 gives 91. The limit
    // is a whole number, so rounding cannot pass it.
    s.seconds = static_cast<std::uint32_t>(std::ceil(*length));
    return kExitSuccess;
}

// The checks that look at more than one option.
int checkCombination(RenderSettings& s, const std::string& samplesText) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // base name.
    const std::string base = s.path.substr(s.path.find_last_of('/') + 1);
    // The size test refuses a name that is nothing but the extension, such as "music/.wav".
    if (endsWithIgnoringCase(base, ".wav") && base.size() > 4) {
        s.container = FileAudioDevice::Container::Wav;
    } else if (endsWithIgnoringCase(base, ".flac") && base.size() > 5) {
        s.container = FileAudioDevice::Container::Flac;
    } else {
        return usageError("FILE: '" + s.path + "' must be a file name ending in .wav or .flac");
    }

    const bool flac = s.container == FileAudioDevice::Container::Flac;
    if (samplesText.empty()) {
        s.samples = flac ? FileAudioDevice::Samples::Int24 : FileAudioDevice::Samples::Float32;
    } else if (samplesText == "float") {
        if (flac) return usageError("--samples: FLAC holds integer samples only; use 24 or 16, or a .wav file for float");
        s.samples = FileAudioDevice::Samples::Float32;
    } else {
        // The option's validator has let through only float, 24 and 16, so what is not "24" here
        // is "16".
        s.samples = samplesText == "24" ? FileAudioDevice::Samples::Int24 : FileAudioDevice::Samples::Int16;
    }

    if (!flac) {
        // The first factor is widened so that the product is computed in 64 bits.
        const std::uint64_t bytesPerSecond =
            std::uint64_t(s.sampleRate) * kStereoChannels * bytesPerSample(s.samples);
        // The division rounds down to whole seconds that fit. Stereo float at 48000 Hz takes
        // 384000 bytes a second, so 4294963199 / 384000 gives 11184 seconds, shown as 3:06:24.
        const auto longest = static_cast<std::uint32_t>(kMaxWavDataBytes / bytesPerSecond);
        if (s.seconds > longest)
            return usageError("--length: a WAV file of these samples at " + std::to_string(s.sampleRate) +
                              " Hz holds at most " + clock(longest) +
                              "; give a shorter length, fewer bits or a .flac file");
    }
    return kExitSuccess;
}

}  // namespace

// Collects up to three colon-separated fields and folds them in base 60. The first field may
// exceed 59, so "90:00" is 5400 seconds, while later ones may not.
std::optional<std::uint32_t> parseLength(std::string_view text) {
    std::uint64_t fields[3] = {0, 0, 0};
    std::size_t digits[3] = {0, 0, 0};
    int last = 0;
    for (char c : text) {
        if (c == ':') {
            // A third colon would start a fourth field, past the end of both arrays.
            if (++last == 3) return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            // Counted before the digit is added, so a field never exceeds 9999999. Leading zeros
            // count as digits too.
            if (++digits[last] > 7) return std::nullopt;  // keeps every field far from overflow
            fields[last] = fields[last] * 10 + std::uint64_t(c - '0');
        } else {
            return std::nullopt;
        }
    }
    // Refuses empty text and a leading colon, as in ":30".
    if (digits[0] == 0) return std::nullopt;
    // Minutes and seconds after a colon are two digits below 60.
    for (int i = 1; i <= last; ++i)
        if (digits[i] != 2 || fields[i] >= 60) return std::nullopt;
    std::uint64_t seconds = 0;
    // For "1:02:05" the total goes 1, 62, 3725.
    for (int i = 0; i <= last; ++i) seconds = seconds * 60 + fields[i];
    // Seven-digit hours reach about 36 billion seconds, which fits 64 bits but not the 32-bit
    // result.
    if (seconds > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(seconds);
}

// Binds the options to local variables, parses, then runs the checks that need several values
// together. A result without settings has already printed whatever the user should see.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv) {
    RenderSettings s;
    std::string lengthText, samplesText, programText;
    // Starts as the settings' default rate in text form, so the conversion after the parse also
    // works when --rate is absent.
    std::string rateText = std::to_string(s.sampleRate);
    bool listPrograms = false;

    CLI::App app{std::string("Writes the binaural-beat sound to a WAV or FLAC file, rendered by the same engine as the\n"
                             "window: two voices over pink noise, each sounding its\n") +
                     beats::kEarSplitInWords + ".\nLoudness and noise take the values of the window's sliders.",
                 kProgramName};
    app.footer(
        "The sound begins with the engine's glide up from 0 Hz and ends with a 10 ms fade.\n"
        "At their loudest, both voices and the noise together just reach full scale.\n"
        "An existing FILE is replaced only with --force; nothing appears under FILE unless it is\n"
        "complete. Exit status: 0 written, 1 writing failed, 2 bad command line or program.");
    // Indexed by control id, so the loop below can ask which controls were typed. That loop
    // dereferences every entry, so kControls needs a row for each id.
    std::array<CLI::Option*, controls::kControlCount> controlOptions{};
    for (const controls::ControlRow& row : controls::kControls)
        controlOptions[controls::indexOf(row.id)] = addControl(app, row, s.controls[controls::indexOf(row.id)]);
    CLI::Option* programOption = app.add_option(
        "-p,--program", programText,
        "play a program instead of steady controls: a sequence file (a name with a '/'\n"
        "in it or ending in .sbg), or a program's name (see --list-programs): your own\n"
        "first, then a built-in one;\n"
        "from its start to its end, or for --length");
    programOption->type_name("PROGRAM");
    std::string generateText;
    CLI::Option* generateOption = app.add_option(
        "--generate", generateText,
        "play a generated program, as -p in a sequence file says it: 'drop 00ds+',\n"
        "'sigmoid t30,0,0 00ds', 'slide t20 200+10/20 pink/20'; it ends by itself");
    // CLI11 refuses the two options together, so after the parse at most one source of a program
    // was given.
    generateOption->type_name("WORDS")->excludes(programOption);
    app.add_flag("--list-programs", listPrograms, "list the built-in programs and your own, and exit");
    app.add_option("-l,--length", lengthText,
                   "length of the sound: " + lengthWording() + ";\nneeded unless a --program ends by itself")
        ->type_name("TIME")->check(lengthValidator());
    app.add_option("-r,--rate", rateText, "sample rate: 44100 or 48000 Hz (default 48000)")
        ->type_name("HZ")->check(oneOf({"44100", "48000"}, "44100 or 48000"));
    app.add_option("--samples", samplesText,
                   "sample format: float, 24 or 16 (bits); default float for WAV, 24 for\n"
                   "FLAC, which cannot hold float. Integer samples get TPDF dither.")
        ->type_name("FORMAT")->check(oneOf({"float", "24", "16"}, "float, 24 or 16"));
    app.add_flag("-f,--force", s.force, "replace FILE if it exists: a regular file only, not a link to one");
    app.add_flag("-v,--verbose", s.verbose, "also print the engine's report of the output format");
    // Not marked as required, because --list-programs works without it; its absence is reported
    // after the parse.
    app.add_option("FILE", s.path, "the sound file to write: name ending in .wav or .flac");
    app.set_version_flag("--version", std::string("binaural-render ") + BINAURAL_VERSION,
                         "print the version and exit");
    app.failure_message(failureMessage);

    // A bare call counts as bad usage, so the help goes to stderr with exit code 2.
    if (argc <= 1) {
        std::cerr << app.help();
        return {std::nullopt, kExitBadUsage};
    }
    try {
        // Help and version requests also leave through this exception; app.exit prints their text
        // and returns 0.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Asked first, since CLI11's own message for a repeated option would be less clear.
        if (const CLI::Option* repeated = repeatedOption(app))
            return {std::nullopt, usageError(repeated->get_name() + " given " + timesGiven(repeated->count()))};
        const int code = app.exit(e);
        // CLI11 has a separate code for each kind of error; all nonzero ones become the documented
        // 2.
        return {std::nullopt, code == 0 ? kExitSuccess : kExitBadUsage};
    }
    // Comes before the checks on length and FILE, neither of which a listing needs.
    if (listPrograms) {
        std::cout << programList();
        return {std::nullopt, kExitSuccess};
    }
    // Counts occurrences rather than testing the text, so an empty argument still reaches the
    // generator and not the steady controls.
    const bool generating = generateOption->count() > 0;
    if (programOption->count() > 0 || generating) {
        const std::string given = generating ? "--generate" : "--program";
        // Looks at whether an option was typed, not at its value, so a control given at its
        // default is refused as well.
        for (const CLI::Option* control : controlOptions)
            if (control->count() > 0)
                return {std::nullopt, usageError(control->get_name() + ": a program sets the controls itself; give "
                                                                       "either " + given + " or the controls' options")};
        const int code = generating ? generateProgram(s, generateText) : loadProgram(s, programText);
        if (code) return {std::nullopt, code};
    }
    if (const int code = chooseLength(s, lengthText, generating ? generateText : programText)) return {std::nullopt, code};
    if (s.path.empty()) return {std::nullopt, usageError("FILE is required")};
    // Must come before the next two steps: the program's refusal, the soundscape and the WAV limit
    // all depend on the rate.
    s.sampleRate = rateText == "44100" ? 44100 : 48000;
    if (const int code = prepareProgram(s)) return {std::nullopt, code};
    if (const int code = checkCombination(s, samplesText)) return {std::nullopt, code};
    // Moved only now, after the last use of the options that refer into s.
    return {std::move(s), kExitSuccess};
}
