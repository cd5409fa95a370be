// Renders the window into the PNG file named on the command line as it looks
// a moment after play is pressed: woken as at start-up, playing on the test
// device, the level meter fed with the buffers the engine really rendered.
// Run it on Qt's offscreen platform (scripts/screenshot.sh).

#include "app/window/ControlPanel.h"
#include "app/window/MainWindow.h"
#include "platform/audio/StreamReport.h"
#include "session/SoundSession.h"
#include "hal/StreamFormat.h"
#include "platform/audio/testdevice/TestAudioDevice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <cstdio>

namespace {

// The test device's buffers, pumped by hand, as a real driver delivers them.
class PumpedLevels final : public StreamReport {
public:
    explicit PumpedLevels(TestAudioDevice& device) : device_(device) {}
    float takePeak(unsigned channel) override { return peaks_.take(channel); }
    bool streamRunning() const override { return device_.running(); }

    void pump() {
        const std::vector<float> samples = device_.pump().samples;
        peaks_.note(samples.data(), static_cast<UInt32>(samples.size() / kStereoChannels));
    }

private:
    TestAudioDevice& device_;
    DeliveredPeaks peaks_;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    TestAudioDevice device;
    AudioHardwareInstallDriver(&device);
    PumpedLevels levels(device);
    std::vector<std::string> problems;
    const auto panel = ControlPanel::load(problems, &levels);
    if (!panel) return 1;
    MainWindow frame(*panel);
    frame.wake();
    panel->window().findChild<QAbstractButton*>("playButton")->click();

    // Half a second of sound, in real time so the meter's poll runs as it would.
    QElapsedTimer playing;
    playing.start();
    while (playing.elapsed() < 500) {
        levels.pump();  // a buffer of 512 frames, 11.6 ms at the device's 44.1 kHz
        QApplication::processEvents();
        QThread::msleep(10);
    }
    const bool saved = frame.grab().save(QString::fromLocal8Bit(argv[1]));
    panel->session().stop();
    AudioHardwareInstallDriver(nullptr);
    return saved ? 0 : 1;
}
