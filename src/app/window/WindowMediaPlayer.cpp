#include "app/window/WindowMediaPlayer.h"

#include "app/window/ControlPanel.h"
#include "app/desktop/MediaPlayerControls.h"
#include "app/desktop/MediaPlayerService.h"
#include "app/window/ProgramPlot.h"
#include "app/window/ProgramSection.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace {

// The window's controls as the service asks for them.
class WindowControls final : public MediaPlayerControls {
public:
    WindowControls(QWidget& window, QAbstractButton& play, QAbstractButton& stop, ControlPanel& panel)
        : window_(window), play_(play), stop_(stop), panel_(panel) {}

    void play() override { play_.click(); }
    void stop() override { stop_.click(); }
    void pause() override {
        if (player().driving())
            panel_.programs().pause();
        else
            stop_.click();
    }

    bool playing() const override { return panel_.sound().playing; }
    bool paused() const override { return !playing() && player().state() == ProgramPlayer::State::Paused; }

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

    bool canSeek() const override { return player().program() != nullptr; }
    std::int64_t positionMicroseconds() const override { return microseconds(player().elapsedSeconds()); }
    std::optional<std::int64_t> lengthMicroseconds() const override {
        const program::Program* chosen = player().program();
        const std::optional<double> length = chosen ? chosen->lengthSeconds() : std::nullopt;
        if (!length) return std::nullopt;
        return microseconds(*length);
    }
    void seekTo(std::int64_t at) override { panel_.programs().seek(static_cast<double>(at) / 1e6); }

private:
    const ProgramPlayer& player() const { return panel_.programs().player(); }
    static std::int64_t microseconds(double seconds) { return std::llround(seconds * 1e6); }

    QWidget& window_;
    QAbstractButton& play_;
    QAbstractButton& stop_;
    ControlPanel& panel_;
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
    explicit Impl(ControlPanel& played)
        : panel(played),
          // The top-level window: the frame around the panel where there is one.
          controls(*played.window().window(), button(played, "playButton"), button(played, "stopButton"), played),
          service(controls) {}

    ControlPanel& panel;
    WindowControls controls;
    MediaPlayerService service;
    QObject connections;  // what the player listens to, gone with it
    bool onBus = false;
};

WindowMediaPlayer::WindowMediaPlayer(ControlPanel& panel) : impl_(std::make_unique<Impl>(panel)) {
    impl_->onBus = impl_->service.start();
    if (!impl_->onBus) return;
    // The panel tells of every change of the sound after its own handlers,
    // the controller's and the Program section's, have acted.
    Impl& impl = *impl_;
    panel.whenSoundChanges(&impl, [&impl] { impl.service.playbackChanged(); });
    auto* choice = panel.window().findChild<QComboBox*>(QStringLiteral("programChoice"));
    impl.service.setTitle(chosenProgramName(panel, choice));
    if (choice)
        QObject::connect(choice, &QComboBox::currentTextChanged, &impl.connections,
                         [&impl, &panel, choice] { impl.service.setTitle(chosenProgramName(panel, choice)); });
    // After the section has moved the program: a silent move pauses it there.
    if (auto* plot = panel.window().findChild<ProgramPlot*>(QStringLiteral("programPlot")))
        QObject::connect(plot, &ProgramPlot::seekRequested, &impl.connections, [&impl] {
            impl.service.positionMoved();
            impl.service.playbackChanged();
        });
}

WindowMediaPlayer::~WindowMediaPlayer() { impl_->panel.whenSoundChanges(impl_.get(), nullptr); }

bool WindowMediaPlayer::onBus() const { return impl_->onBus; }
