#pragma once
// The programs a formula makes instead of time lines: -p drop, -p sigmoid
// and -p slide. Time courses are computed at the moment asked, so nothing
// is sampled or stored beyond their parameters.

#include "program/SequenceFile.h"
#include "voices/Voice.h"

#include <string>
#include <vector>

namespace program {

class GeneratedProgram {
public:
    enum class Shape { drop, sigmoid, slide };
    enum class ToneForm { binaural, isochronic, monaural };

    // The tone set at `seconds`, end fade included; the caller cuts at the length.
    void voicesAt(double seconds, voices::VoiceSet& set) const;
    double lengthSeconds() const { return 60.0 * (spanMinutes_ + wakeMinutes_) + fadeSeconds_; }
    Shape shape() const { return shape_; }
    // The highest ear frequency it ever plays.
    double highestEarHz() const;

    // Its course, for writing it out as time lines.
    bool sliding() const { return sliding_; }
    double stepSeconds() const { return stepSeconds_; }
    double spanSeconds() const { return 60.0 * spanMinutes_; }  // the drop and any hold
    double wakeSeconds() const { return 60.0 * wakeMinutes_; }
    double fadeSeconds() const { return fadeSeconds_; }
    bool monaural() const { return form_ == ToneForm::monaural; }
    bool modulated() const { return modulated_; }
    // Its constant voices, amplitudes in the format's 0-100, after the tone's positions.
    const std::vector<detail::SetVoice>& extras() const { return extras_; }

    // words: what follows -p ("drop", "t2,1,1", "00ds+^/20", extras...).
    friend bool readGenerated(const std::vector<std::string>& words, const detail::SequenceFile& file,
                              GeneratedProgram& program, std::string& message);

private:
    double beatAtMinute(double m) const;     // the sliding form
    double carrierAtMinute(double m) const;  // the sliding form
    double dropBeat(double m) const;         // during the drop, 0 <= m < D
    void steppedAt(double seconds, double& carrier, double& beat) const;
    double mixFactor(double m) const;
    void placeTone(double carrier, double beat, double amplitude, voices::VoiceSet& set) const;

    Shape shape_ = Shape::drop;
    ToneForm form_ = ToneForm::binaural;
    bool sliding_ = false;
    double stepSeconds_ = 180.0;
    double beatStart_ = 10.0, beatEnd_ = 0.0;        // b0, b1
    double carrierStart_ = 0.0, carrierEnd_ = 0.0;   // c0, c1
    double dropMinutes_ = 30.0;                      // D
    double spanMinutes_ = 30.0;                      // T: the drop and any hold
    double wakeMinutes_ = 0.0;                       // U
    int beatSteps_ = 2;                              // n
    double sigmoidL_ = 0.125, sigmoidH_ = 0.0;
    double alpha_ = 0.0, beta_ = 0.0;
    double amplitude_ = 0.01;                        // linear
    double fadeSeconds_ = 10.0;
    std::vector<detail::SetVoice> extras_;           // constant, after the tone's positions
    bool modulated_ = false;
    detail::MixModulation modulation_;
};

bool readGenerated(const std::vector<std::string>& words, const detail::SequenceFile& file, GeneratedProgram& program,
                   std::string& message);

}  // namespace program
