#include "app/window/WindowMediaPlayer.h"

#include "app/window/ControlPanel.h"
#include "app/desktop/MediaPlayerControls.h"
#include "app/desktop/MediaPlayerService.h"
#include "app/window/ProgramSection.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <string>

namespace {

// The window's controls as the service asks for them.
class WindowControls final : public MediaPlayerControls {
public:
    WindowControls(QWidget& window, QAbstractButton& play, QAbstractButton& stop, const ControlPanel& panel)
        : window_(window), play_(play), stop_(stop), panel_(panel) {}

    void play() override { play_.click(); }
    void stop() override { stop_.click(); }

    bool playing() const override { return panel_.sound().playing; }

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
    const ControlPanel& panel_;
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
}

WindowMediaPlayer::~WindowMediaPlayer() { impl_->panel.whenSoundChanges(impl_.get(), nullptr); }

bool WindowMediaPlayer::onBus() const { return impl_->onBus; }
