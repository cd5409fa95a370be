#pragma once
// Whether anyone can see a widget's window: shown and exposed (not hidden,
// minimised or fully covered, as far as the window system says). What only
// mirrors the sound into the window does nothing while it is not seen.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>

inline bool windowSeen(const QWidget& widget) {
    const QWidget* window = widget.window();
    const QWindow* handle = window->windowHandle();
    return window->isVisible() && handle && handle->isExposed();
}

// Waits, without a timer, for a widget's window to be seen again: what
// polls only to mirror the sound stops while it is not seen and takes up
// again from here.
class SeenAgain final : public QObject {
public:
    explicit SeenAgain(std::function<void()> seen) : seen_(std::move(seen)) {}

    // Calls back once the window `widget` is in now is seen (at once when
    // it is already); a later call waits for its own window instead.
    void wait(QWidget& widget);
    bool waiting() const { return widget_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check();
    void stopWatching();

    std::function<void()> seen_;
    QPointer<QWidget> widget_;
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
};
