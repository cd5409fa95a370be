// The framed window as it opens on the display the environment names, for
// a test that runs it under a screen size and scaling of its own. It prints,
// in the display's logical pixels: the screen's usable size; the frame's
// size as it opened, at its minimum, and with each built-in program chosen
// and playing (its details shown); every label, button and field smaller
// than it needs at the minimum and with each program; and whether the panel
// could not be scrolled to where it was cut. The read-outs and the status
// line show their longest texts.
//   screen W H / frame STATE W H / short STATE NAME W H NEEDED-W NEEDED-H /
//   unreachable STATE

#include "app/window/ControlPanel.h"
#include "app/window/MainWindow.h"
#include "platform/audio/testdevice/TestAudioDevice.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <cstdio>

namespace {

constexpr int kSettleMilliseconds = 200;

void printFrame(const char* state, const QWidget& frame) {
    std::printf("frame %s %d %d\n", state, frame.frameGeometry().width(), frame.frameGeometry().height());
}

// Carriers at the top and offsets at the bottom of their ranges: the widest
// ear and beat read-outs.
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
           qobject_cast<const QAbstractSpinBox*>(&widget) || qobject_cast<const QComboBox*>(&widget);
}

// What the widget needs to show all it holds: a wrapping label its full
// height at the width it has, anything else its size hint.
QSize needed(const QWidget& widget) {
    const auto* label = qobject_cast<const QLabel*>(&widget);
    if (label && label->wordWrap()) return {0, label->heightForWidth(label->width())};
    return widget.sizeHint();
}

void printShort(const char* state, const QMainWindow& frame) {
    for (const QWidget* widget : frame.findChildren<QWidget*>()) {
        if (!shows(*widget) || !widget->isVisibleTo(&frame) || widget->window() != &frame) continue;
        const QSize need = needed(*widget);
        if (widget->width() >= need.width() && widget->height() >= need.height()) continue;
        const QString name = widget->objectName().isEmpty() ? widget->metaObject()->className() : widget->objectName();
        std::printf("short %s %s %d %d %d %d\n", state, qPrintable(name), widget->width(), widget->height(),
                    need.width(), need.height());
    }
}

// The panel is taller or wider than the frame shows only where it scrolls.
void printReach(const char* state, const QMainWindow& frame) {
    const auto* scroller = frame.findChild<QScrollArea*>("panelScroller");
    const QSize panel = scroller->widget()->size(), shown = scroller->viewport()->size();
    if ((panel.height() > shown.height() && !scroller->verticalScrollBar()->isVisible()) ||
        (panel.width() > shown.width() && !scroller->horizontalScrollBar()->isVisible()))
        std::printf("unreachable %s\n", state);
}

void printState(const char* state, const QMainWindow& frame) {
    QTest::qWait(kSettleMilliseconds);
    printFrame(state, frame);
    printShort(state, frame);
    printReach(state, frame);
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
            QTest::qWait(kSettleMilliseconds);
            std::printf("screen %d %d\n", frame.screen()->availableGeometry().width(),
                        frame.screen()->availableGeometry().height());
            printFrame("opened", frame);
            frame.resize(frame.minimumSizeHint());
            printState("minimum", frame);
            auto* choice = frame.findChild<QComboBox*>("programChoice");
            for (int i = 1; choice && i < choice->count(); ++i) {
                choice->setCurrentIndex(i);
                panel->window().findChild<QAbstractButton*>("playButton")->click();
                printState(qPrintable(choice->currentText().replace(' ', '-')), frame);
                panel->window().findChild<QAbstractButton*>("stopButton")->click();
            }
            status = 0;
        }
    }
    AudioHardwareInstallDriver(nullptr);
    return status;
}
