// A freshly started window playing a program on the test device:
//   window_program_pump RATE FRAMES PROGRAM.sbg OUTPUT.raw
// The panel at the rate's engine block, woken, the file opened in the Program
// section, Play pressed, then FRAMES frames pumped; with the stop fade on the
// last frames, as the file device writes it, the samples go to OUTPUT as raw
// 32-bit floats. A process of its own, so the noise starts from its launch
// seed as the renderer's does. Run on Qt's offscreen platform.

#include "app/window/ControlPanel.h"
#include "app/window/ProgramSection.h"
#include "platform/audio/StopFade.h"
#include "hal/StreamFormat.h"
#include "platform/audio/testdevice/TestAudioDevice.h"
#include "session/SinewaveController.h"
#include "session/SoundSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s RATE FRAMES PROGRAM OUTPUT\n", argv[0]);
        return 2;
    }
    const auto rate = static_cast<UInt32>(std::strtoul(argv[1], nullptr, 10));
    const std::size_t frames = std::strtoull(argv[2], nullptr, 10);
    QApplication application(argc, argv);
    TestAudioDevice device;
    device.setStreamFormat(TestAudioDevice::floatStereoFormat(rate));
    device.setBufferSize(engineBlockFrames(rate) * kStereoFloatBytesPerFrame);
    AudioHardwareInstallDriver(&device);
    int status = 1;
    {
        std::vector<std::string> problems;
        const auto panel = ControlPanel::load(problems);
        if (!panel) return 1;
        panel->controller().awakeFromNib();
        // Read off the window's thread: the event loop hands it over.
        panel->programs().openFile(argv[3]);
        while (panel->programs().loadingFile()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!panel->programs().errorText().empty()) return 1;
        panel->window().findChild<QAbstractButton*>("playButton")->click();

        std::vector<float> samples;
        while (device.running() && samples.size() < kStereoChannels * frames) {
            const std::vector<float> block = device.pump().samples;
            samples.insert(samples.end(), block.begin(), block.end());
            QApplication::processEvents();
        }
        if (samples.size() >= kStereoChannels * frames) {
            samples.resize(kStereoChannels * frames);
            const UInt32 fade = stopFadeFrames(rate);
            applyStopFade(&samples[kStereoChannels * (frames - fade)], fade, kStereoChannels, fade);
            if (FILE* out = std::fopen(argv[4], "wb")) {
                const bool written = std::fwrite(samples.data(), sizeof(float), samples.size(), out) == samples.size();
                status = std::fclose(out) == 0 && written ? 0 : 1;
            }
        }
        panel->session().stop();
    }
    AudioHardwareInstallDriver(nullptr);
    return status;
}
