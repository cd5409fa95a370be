// Each ear of a rendered program, second by second, against what the program
// says it sounds. Every one-second window of the file is taken apart with an
// FFT: each tone the program plays in it must be there at its ear's frequency
// (left carrier + offset/2, right carrier - offset/2) and at its loudness (a
// voice at loudness L peaks at L/10 of full scale), nothing else may stand
// out, and the noise bed must sound as a program's pink/100 does, scaled
// to the program's level. Hand-written moments of the test's own files hold the
// program's reading of them to what their author meant, in the same measure,
// so a slide never taken or a level off by a factor fails even where the
// program and the file agree.

#include "program/BuiltInPrograms.h"
#include "program/ProgramParser.h"
#include "tests/cli/RenderFixture.h"
#include "tests/cli/SoundFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;  // one-second windows: 1 Hz bins
constexpr int kLeft = 0, kRight = 1;

// A tone this loud is measured; a quieter one is only allowed to be there.
constexpr double kHeard = 0.01;
// Closer than this, two tones in one ear share their bins and beat against
// each other, so neither can be measured alone.
constexpr double kApartHz = 10.0;
// Bins either side of a tone that belong to it: the Hann window's main lobe
// is two, a slide spreads it by about a bin a second.
constexpr int kLobeBins = 4;
constexpr int kMainLobeBins = 2;

// The file follows the program some 30 ms late (the engine's 1000-frame
// smoothing and the engine blocks the session sets it in): a few
// hundredths of a hertz on a slide, under a thousandth of full scale on the
// steepest fade. Ears swapped, or a slide not taken, put a tone a hertz or
// more off; a loudness off by a tenth is 0.01 of full scale off.
constexpr double kHzTolerance = 0.15;
constexpr double kAmplitudeTolerance = 0.0015;
constexpr double kAmplitudeRelative = 0.01;
// The noise bed shares each tone's bins and moves its measure either way;
// a program's pink (0.1533 RMS at pink/100, some 2.2 times the noise
// control's 0.071 at 10) rises 3 dB an octave down to 31 Hz, where its own
// peaks reach 0.05 of full scale at its loudest.
constexpr double kAmplitudePerNoiseTenth = 0.0011;
constexpr double kStrayAmplitude = 0.004;
constexpr double kStrayPerNoiseTenth = 0.005;
// The noise band's level, as a fraction of the noise control at 10.
constexpr double kNoiseTolerance = 0.02;
constexpr double kNoiseRelative = 0.1;

double amplitudeTolerance(double amplitude, double noise) {
    return kAmplitudeTolerance + kAmplitudeRelative * amplitude + kAmplitudePerNoiseTenth * noise;
}

struct EarTone {
    double hz;
    double amplitude;  // peak, of full scale
};

struct Ears {
    std::array<std::vector<EarTone>, 2> tones;  // left, right
    double noise = 0.0;                          // the noise control's tenths
};

// Where the window looks at the program, and how much each look weighs: the
// FFT's Hann window, squared, as it weighs power.
constexpr int kLooks = 40;
double lookWeight(int i) {
    const double hann = std::pow(std::sin(M_PI * (i + 0.5) / kLooks), 2);
    return hann * hann;
}

// One voice's tone in one ear across the window; a new one starts where the
// pitch jumps, which the program does only while the voice is silent.
struct Stretch {
    double power = 0, hzPower = 0, lastHz = 0;
};

void addLook(std::vector<Stretch>& stretches, double hz, double amplitude, double weight) {
    if (stretches.empty() || std::fabs(hz - stretches.back().lastHz) > kApartHz / 2) stretches.push_back({});
    Stretch& s = stretches.back();
    s.power += weight * amplitude * amplitude;
    s.hzPower += weight * amplitude * amplitude * hz;
    s.lastHz = hz;
}

// What the program puts in each ear over the second centred on `centre`, as
// the window hears it: each tone's power and power-weighted pitch, and the
// noise's power.
Ears earsOver(const program::Program& program, double centre) {
    std::array<std::array<std::vector<Stretch>, 2>, program::kVoiceCount> stretches;
    double weights = 0, noisePower = 0;
    for (int i = 0; i < kLooks; ++i) {
        const double weight = lookWeight(i);
        const program::Sound sound = program.soundAt(centre - 0.5 + (i + 0.5) / kLooks);
        weights += weight;
        noisePower += weight * sound.noise * sound.noise;
        for (int v = 0; v < program::kVoiceCount; ++v) {
            const program::VoiceSetting& voice = sound.voices[std::size_t(v)];
            const double amplitude = voice.loudness / 10.0;
            addLook(stretches[std::size_t(v)][kLeft], voice.carrierHz + voice.offsetHz / 2.0, amplitude, weight);
            addLook(stretches[std::size_t(v)][kRight], voice.carrierHz - voice.offsetHz / 2.0, amplitude, weight);
        }
    }
    Ears ears;
    for (const auto& voice : stretches)
        for (int ear : {kLeft, kRight})
            for (const Stretch& s : voice[std::size_t(ear)])
                if (s.power > 0)
                    ears.tones[std::size_t(ear)].push_back({s.hzPower / s.power, std::sqrt(s.power / weights)});
    ears.noise = std::sqrt(noisePower / weights);
    return ears;
}

struct Measured {
    double hz;
    double amplitude;
};

// The tone in the bins around `hz`: its pitch as the power-weighted centre,
// its peak amplitude from the power it holds. A Hann window spreads a sine of
// peak A over bins whose squares add up to 1.5 A^2.
Measured measureAround(const std::vector<double>& spectrum, double hz, int bins) {
    const auto centre = static_cast<long>(std::lround(hz));
    double power = 0, moment = 0;
    for (long k = std::max(0L, centre - bins); k <= centre + bins && k < long(spectrum.size()); ++k) {
        const double p = spectrum[std::size_t(k)] * spectrum[std::size_t(k)];
        power += p;
        moment += p * double(k);
    }
    return {power > 0 ? moment / power : 0.0, std::sqrt(power / 1.5)};
}

// The noise as its mean level over a band no tone comes near.
double bandLevel(const std::vector<double>& spectrum) {
    constexpr std::size_t kFrom = 3000, kTo = 12000;
    double power = 0;
    for (std::size_t k = kFrom; k < kTo; ++k) power += spectrum[k] * spectrum[k];
    return std::sqrt(power / double(kTo - kFrom));
}

// Whether every heard tone stands far enough from the others to be measured.
bool measurable(const std::vector<EarTone>& tones) {
    for (std::size_t i = 0; i < tones.size(); ++i)
        for (std::size_t j = i + 1; j < tones.size(); ++j)
            if (std::max(tones[i].amplitude, tones[j].amplitude) >= kHeard &&
                std::min(tones[i].amplitude, tones[j].amplitude) > kStrayAmplitude / 4 &&
                std::fabs(tones[i].hz - tones[j].hz) <= kApartHz)
                return false;
    return true;
}

// Any other peak, measured over its own main lobe where that lobe is clear
// of every tone the program plays. Below 30 Hz, where no program's tone
// sounds, the pink noise's own rise stands out.
void expectNoStrayPeaks(const std::vector<double>& spectrum, const std::vector<EarTone>& allowed, double noise) {
    constexpr std::size_t kFrom = 30, kTo = 2000;
    for (std::size_t k = kFrom; k < kTo; ++k) {
        if (!(spectrum[k] > spectrum[k - 1] && spectrum[k] >= spectrum[k + 1])) continue;
        const bool nearATone = std::any_of(allowed.begin(), allowed.end(), [&](const EarTone& tone) {
            return std::fabs(tone.hz - double(k)) <= kLobeBins + kMainLobeBins;
        });
        if (nearATone) continue;
        EXPECT_LT(measureAround(spectrum, double(k), kMainLobeBins).amplitude,
                  kStrayAmplitude + kStrayPerNoiseTenth * noise)
            << "a tone at " << k << " Hz that the program does not play";
    }
}

// `expected` must be there; what `allowed` has too faint to measure may be.
void expectEars(const std::array<std::vector<double>, 2>& spectra, const Ears& expected, const Ears& allowed,
                double fullNoise) {
    const double noise = std::max(expected.noise, allowed.noise);
    for (int ear : {kLeft, kRight}) {
        SCOPED_TRACE(ear == kLeft ? "left ear" : "right ear");
        const std::vector<double>& spectrum = spectra[std::size_t(ear)];
        std::vector<EarTone> present = expected.tones[std::size_t(ear)];
        for (const EarTone& tone : allowed.tones[std::size_t(ear)])
            if (tone.amplitude < kHeard) present.push_back(tone);
        ASSERT_TRUE(measurable(present))
            << "two tones within " << kApartHz << " Hz in one ear, which one window cannot tell apart";
        for (const EarTone& tone : expected.tones[std::size_t(ear)]) {
            if (tone.amplitude < kHeard) continue;
            const Measured m = measureAround(spectrum, tone.hz, kLobeBins);
            EXPECT_NEAR(m.hz, tone.hz, kHzTolerance) << "tone at " << tone.hz << " Hz";
            EXPECT_NEAR(m.amplitude, tone.amplitude, amplitudeTolerance(tone.amplitude, noise))
                << "tone at " << tone.hz << " Hz";
        }
        expectNoStrayPeaks(spectrum, present, noise);
        EXPECT_NEAR(bandLevel(spectrum) / fullNoise, expected.noise / 10.0,
                    kNoiseTolerance + kNoiseRelative * expected.noise / 10.0)
            << "noise level";
    }
}

// The file's two ears over the second centred on `centre`.
std::array<std::vector<double>, 2> spectraAt(SpectrumAnalyser& analyser, const SoundFile& sound, double centre) {
    const auto first = static_cast<std::size_t>(std::lround((centre - 0.5) * kRate));
    return {analyser.spectrum(sound.samples, 2, kLeft, first), analyser.spectrum(sound.samples, 2, kRight, first)};
}

std::string builtInText(std::string_view name) {
    for (const program::BuiltInProgram& builtIn : program::builtInPrograms())
        if (builtIn.name == name) return std::string(builtIn.text);
    return {};
}

// Every kind of change in four minutes: the first set fading in over half
// its 40 s; the same set carried into a "->" that slides both voices to the
// next; a set whose amplitudes add up to 200, halved together (pink/100 to
// noise 5, the tones to 30 and 20); a tone carried across two changes at its
// position, lined up there with "-"; a block; a "->" that comes in
// at once and fades out to the -E end.
const char kEveryChange[] =
    "## Every change\n"
    "-SE\n"
    "low: pink/20 200+10/20 300-4/10\n"
    "high: pink/10 260+6/25 340+8/15\n"
    "loud: pink/100 330+12/60 500-10/40\n"
    "pair: 510/20 330+12/30\n"
    "one: - 330+12/30\n"
    "off: -\n"
    "pulse: {\n"
    "  +00:00:00 one\n"
    "  +00:00:20 off\n"
    "}\n"
    "NOW low\n"
    "+00:00:40 == low ->\n"
    "+00:01:20 == high\n"
    "+00:01:50 loud\n"
    "+00:02:30 pair\n"
    "+00:03:00 pulse\n"
    "+00:03:30 high ->\n"
    "+00:04:00 off\n";

// Cuts where the same tone goes to silence and comes back, and an -L that
// stops the sound while the last set is still coming in.
const char kCutsAndLength[] =
    "-L 00:01:30\n"
    "a: pink/40 400-20/30\n"
    "b: pink/40 400-20/30 150+3/10\n"
    "NOW a\n"
    "+00:00:40 <> b\n"
    "+00:01:10 == a\n";

// A moment as the file's author means it: the centre of a one-second
// window, each ear's tones and the noise's tenths.
struct Moment {
    double seconds;
    std::vector<EarTone> left, right;
    double noise;
};

struct EarCase {
    std::string name;
    std::string file;  // written into the scratch folder; empty for a built-in
    std::string text;  // the file's, or the built-in's name
    int seconds;       // rendered: the whole of a test file, the start of a built-in
    std::vector<Moment> moments;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const EarCase& c, std::ostream* os) { *os << c.name; }

// The built-ins are long; their starts hold their first fades, carried sets
// and the first minute or two of their slides.
const EarCase kEarCases[] = {
    {"EveryChange", "every.sbg", kEveryChange, 240,
     {
         // Half-way into the 20 s fade-in.
         {10, {{205, 0.1}, {298, 0.05}}, {{195, 0.1}, {302, 0.05}}, 1},
         // Half-way through the slide from 40 to 80 s.
         {60, {{234, 0.225}, {321, 0.125}}, {{226, 0.225}, {319, 0.125}}, 1.5},
         // loud half in; the noise, in both sets, rises from 1 to 5 over 95-130 s.
         {120, {{336, 0.15}, {495, 0.1}}, {{324, 0.15}, {505, 0.1}}, 1 + 4 * 25.0 / 35},
         // The carried tone stays full while the others change around it.
         {140, {{336, 0.3}, {495, 0.1}}, {{324, 0.3}, {505, 0.1}}, 2.5},
         {157.5, {{336, 0.3}, {510, 0.1}}, {{324, 0.3}, {510, 0.1}}, 0},
         {185, {{336, 0.3}}, {{324, 0.3}}, 0},
         {195, {{336, 0.15}}, {{324, 0.15}}, 0},
         // The last "->" half-way from full to the end.
         {225, {{263, 0.125}, {344, 0.075}}, {{257, 0.125}, {336, 0.075}}, 0.5},
     }},
    {"CutsAndLength", "cuts.sbg", kCutsAndLength, 90,
     {
         {10, {{390, 0.15}}, {{410, 0.15}}, 2},
         {30, {{390, 0.15}}, {{410, 0.15}}, 2},
         {47.5, {{390, 0.15}, {151.5, 0.05}}, {{410, 0.15}, {148.5, 0.05}}, 2},
         {80, {{390, 0.1}}, {{410, 0.1}}, 4.0 / 3},
     }},
    {"WindDownStart", "", "wind-down", 150, {}},
    {"FocusStart", "", "focus", 45, {}},
    {"PowerNapStart", "", "power-nap", 120, {}},
    {"MeditationStart", "", "meditation", 120, {}},
};

}  // namespace

class EarCheck : public RenderInScratchDir, public ::testing::WithParamInterface<EarCase> {
protected:
    // A program's pink noise at full level alone, once its first set has
    // faded in, as the band measures it: what a program's noise must sound
    // like, in proportion to its level. Its whole RMS is pink's at amplitude
    // 100 (0.1533 of full scale).
    double fullNoiseBand() {
        constexpr int kSeconds = 32;
        const std::string file = path("noise.wav");
        std::ofstream(path("noise.sbg")) << "noise: pink/100\nNOW noise\n";
        const ChildResult run = render(
            {"-p", path("noise.sbg"), "-r", std::to_string(kRate), "-l", std::to_string(kSeconds), file});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const SoundFile sound = readSoundFile(file);
        if (sound.frames < kSeconds * kRate) return 0.0;
        const std::size_t first = (kSeconds - 1) * kRate;
        double power = 0;
        for (std::size_t i = first; i < first + kRate; ++i) power += double(sound.samples[2 * i]) * sound.samples[2 * i];
        EXPECT_NEAR(std::sqrt(power / kRate), 0.1533, 0.005) << "pink/100's RMS";
        return bandLevel(amplitudeSpectrum(sound.samples, 2, kLeft, first, kRate));
    }

    // The case's file written into the scratch folder, or a built-in's name.
    std::string programArgument(const EarCase& c) {
        if (c.file.empty()) return c.text;
        std::ofstream(path(c.file)) << c.text;
        return path(c.file);
    }
};

TEST_P(EarCheck, EverySecondSoundsWhatTheProgramSays) {
    const EarCase& c = GetParam();
    program::ParseResult parsed = program::parseProgram(c.file.empty() ? builtInText(c.text) : c.text, c.name);
    ASSERT_TRUE(parsed.program) << parsed.error.text();
    const program::Program& program = *parsed.program;
    const double fullNoise = fullNoiseBand();
    ASSERT_GT(fullNoise, 0.0);

    const ChildResult run = render(
        {"-p", programArgument(c), "-r", std::to_string(kRate), "-l", std::to_string(c.seconds), path("ears.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const SoundFile sound = readSoundFile(path("ears.wav"));
    ASSERT_EQ(sound.frames, std::int64_t(c.seconds) * kRate);

    SpectrumAnalyser analyser(kRate);
    for (int second = 0; second < c.seconds; ++second) {
        SCOPED_TRACE("second " + std::to_string(second));
        const Ears ears = earsOver(program, second + 0.5);
        expectEars(spectraAt(analyser, sound, second + 0.5), ears, ears, fullNoise);
        if (HasFailure()) return;  // one second's account is enough to read
    }
    for (const Moment& m : c.moments) {
        SCOPED_TRACE("the author's moment at " + std::to_string(m.seconds) + " s");
        expectEars(spectraAt(analyser, sound, m.seconds), {{m.left, m.right}, m.noise}, earsOver(program, m.seconds),
                   fullNoise);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, EarCheck, ::testing::ValuesIn(kEarCases), RowName{});
