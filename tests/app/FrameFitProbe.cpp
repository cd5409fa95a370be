// The framed window as it opens on the display the environment names, for
// a test that runs it under a screen size and scaling of its own: prints the
// screen's usable size, the frame's size as it opened and at its minimum,
// and every label, button and field smaller there than its size hint, all
// in the display's logical pixels. The readouts and the status line show
// their longest texts first.
//   screen W H / opened W H / minimum W H / short NAME W H HINT-W HINT-H

#include "ControlPanel.h"
#include "MainWindow.h"
#include "TestAudioDevice.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include <cstdio>

namespace {

void print(const char* what, QSize size) { std::printf("%s %d %d\n", what, size.width(), size.height()); }

// Carriers at the top and offsets at the bottom of their ranges: the widest
// ear and beat readouts.
void widestReadouts(QWidget& panel) {
    for (const char* name : {"freqControl", "freqControlTwo"}) {
        auto* slider = panel.findChild<QSlider*>(name);
        slider->setValue(slider->maximum());
    }
    for (const char* name : {"panControl", "panControlTwo"}) {
        auto* slider = panel.findChild<QSlider*>(name);
        slider->setValue(slider->minimum());
    }
}

bool shows(const QWidget& widget) {
    return qobject_cast<const QLabel*>(&widget) || qobject_cast<const QAbstractButton*>(&widget) ||
           qobject_cast<const QAbstractSpinBox*>(&widget);
}

void printShort(const QMainWindow& frame) {
    for (const QWidget* widget : frame.findChildren<QWidget*>()) {
        if (!shows(*widget) || !widget->isVisibleTo(&frame) || widget->window() != &frame) continue;
        const QSize hint = widget->sizeHint();
        if (widget->width() >= hint.width() && widget->height() >= hint.height()) continue;
        const QString name = widget->objectName().isEmpty() ? widget->metaObject()->className() : widget->objectName();
        std::printf("short %s %d %d %d %d\n", qPrintable(name), widget->width(), widget->height(), hint.width(),
                    hint.height());
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // A device whose format the engine cannot play: the longest status line.
    TestAudioDevice device;
    AudioStreamBasicDescription integers = TestAudioDevice::floatStereoFormat(48000);
    integers.mFormatFlags = kAudioFormatFlagIsPacked;
    device.setStreamFormat(integers);
    AudioHardwareInstallDriver(&device);

    std::vector<std::string> problems;
    const auto panel = ControlPanel::load(problems);
    if (!panel) return 1;
    widestReadouts(panel->window());
    int status = 1;
    {
        MainWindow frame(*panel);
        frame.wake();
        if (QTest::qWaitForWindowExposed(&frame)) {
            QTest::qWait(200);
            print("screen", frame.screen()->availableGeometry().size());
            print("opened", frame.frameGeometry().size());
            frame.resize(frame.minimumSizeHint());
            QTest::qWait(200);
            print("minimum", frame.frameGeometry().size());
            printShort(frame);
            status = 0;
        }
    }
    AudioHardwareInstallDriver(nullptr);
    return status;
}
