#pragma once
// The person's soundscape: a sound file (WAV, FLAC, Ogg Vorbis, MP3) chosen
// with Soundscape…, None to clear, and its level. It is opened off the
// window's thread at the output rate; one that is missing or does not decode
// is refused with its name and the last one stays. The session mixes it under
// the controls and under a program without mix voices; a program with mix
// voices plays it in place of its own -m file, at its mix levels. File and
// level are remembered across launches.

#include "app/window/BackgroundWork.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;
class SoundSession;
class WindowSettings;
namespace voices {
class MixInput;
}

class SoundscapeChoice {
public:
    static constexpr int kDefaultPercent = 50;

    struct Hooks {
        std::function<void()> changed;                     // another file, or none
        std::function<void(const std::string&)> refused;  // "cannot open FILE: why"
    };

    // Its row of widgets goes into `row`.
    SoundscapeChoice(QBoxLayout& row, SoundSession& session, Hooks hooks);
    SoundscapeChoice(const SoundscapeChoice&) = delete;
    SoundscapeChoice& operator=(const SoundscapeChoice&) = delete;

    // Opens `path` off the window's thread; empty: none.
    void choose(const std::string& path);
    // Asks for a file (what Soundscape… does); false when none was chosen.
    bool chooseFile();
    bool loading() const { return !loading_.empty(); }

    // The one chosen, opened, or null; and its file.
    const std::shared_ptr<voices::MixInput>& source() const { return source_; }
    const std::string& path() const { return path_; }
    double level() const;

    // Takes the last run's file and level, and keeps each change.
    void remember(WindowSettings& settings, QWidget& panel);

private:
    void take(std::string path, std::shared_ptr<voices::MixInput> source);
    void show();

    SoundSession& session_;
    Hooks hooks_;
    QPushButton* chooseButton_;
    QPushButton* noneButton_;
    QLabel* name_;
    QSlider* level_;
    QLabel* levelText_;
    std::string path_;
    std::string loading_;
    std::shared_ptr<voices::MixInput> source_;
    std::uint64_t latest_ = 0;
    WindowSettings* settings_ = nullptr;
    BackgroundWork work_;  // last: its pending answers go first
};
