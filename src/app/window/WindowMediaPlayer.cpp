#include "WindowMediaPlayer.h"

#include "ControlPanel.h"
#include "MediaPlayerControls.h"
#include "MediaPlayerService.h"
#include "OutputLevels.h"
#include "ProgramSection.h"
#include "Sinewave.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTimer>
#include <QWidget>

#include <string>

namespace {

// The window's controls as the service asks for them.
class WindowControls final : public MediaPlayerControls {
public:
    WindowControls(QWidget& window, QAbstractButton& play, QAbstractButton& stop, const Sinewave& engine,
                   OutputLevels* levels)
        : window_(window), play_(play), stop_(stop), engine_(engine), levels_(levels) {}

    void play() override { play_.click(); }
    void stop() override { stop_.click(); }

    // The engine believes it plays until it is stopped; the driver knows
    // when the stream has gone without a stop.
    bool playing() const override { return engine_.soundPlaying && (!levels_ || levels_->streamRunning()); }

    // Closed once the bus call has returned and its reply is on its way.
    void quit() override {
        QTimer::singleShot(0, &window_, [window = &window_] { window->close(); });
    }

    void raise() override {
        window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
        window_.show();
        window_.raise();
        window_.activateWindow();
    }

private:
    QWidget& window_;
    QAbstractButton& play_;
    QAbstractButton& stop_;
    const Sinewave& engine_;
    OutputLevels* levels_;
};

QAbstractButton& button(ControlPanel& panel, const char* name) {
    // The panel has connected it, so it is there.
    return *panel.window().findChild<QAbstractButton*>(QString::fromLatin1(name));
}

// The chosen program by the name its choice shows; empty for None.
std::string chosenProgramName(ControlPanel& panel, const QComboBox* choice) {
    if (!choice || !panel.programs().player().program()) return {};
    return choice->currentText().toStdString();
}

}  // namespace

struct WindowMediaPlayer::Impl {
    Impl(ControlPanel& panel, OutputLevels* levels)
        : play(button(panel, "playButton")),
          stop(button(panel, "stopButton")),
          controls(panel.window(), play, stop, panel.engine(), levels),
          service(controls) {
        watch.setInterval(kWatchMilliseconds);
    }

    // Tells the bus what changed, and watches while sound plays.
    void notice() {
        service.playbackChanged();
        if (!controls.playing())
            watch.stop();
        else if (!watch.isActive())
            watch.start();
    }

    QAbstractButton& play;
    QAbstractButton& stop;
    WindowControls controls;
    MediaPlayerService service;
    QTimer watch;
    bool onBus = false;
};

WindowMediaPlayer::WindowMediaPlayer(ControlPanel& panel, OutputLevels* levels)
    : impl_(std::make_unique<Impl>(panel, levels)) {
    impl_->onBus = impl_->service.start();
    if (!impl_->onBus) return;
    // After the panel's own connections, so the controller and the Program
    // section have acted first.
    Impl& impl = *impl_;
    QObject::connect(&impl.play, &QAbstractButton::clicked, &impl.watch, [&impl] { impl.notice(); });
    QObject::connect(&impl.stop, &QAbstractButton::clicked, &impl.watch, [&impl] { impl.notice(); });
    QObject::connect(&impl.watch, &QTimer::timeout, [&impl] { impl.notice(); });
    auto* choice = panel.window().findChild<QComboBox*>(QStringLiteral("programChoice"));
    impl.service.setTitle(chosenProgramName(panel, choice));
    if (choice)
        QObject::connect(choice, &QComboBox::currentTextChanged, &impl.watch,
                         [&impl, &panel, choice] { impl.service.setTitle(chosenProgramName(panel, choice)); });
}

WindowMediaPlayer::~WindowMediaPlayer() = default;

bool WindowMediaPlayer::onBus() const { return impl_->onBus; }
