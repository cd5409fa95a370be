#include "app/window/WindowBuffer.h"

#include "app/window/WindowSeen.h"
#include "platform/audio/SoundDriver.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

WindowBuffer::WindowBuffer(QWidget& window, SoundDriver* driver) : window_(*window.window()), driver_(driver) {
    window_.installEventFilter(this);
    follow();
}

// Showing, hiding and minimising reach the widget; being covered or
// uncovered reaches only its window system handle, which exists once shown.
bool WindowBuffer::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
        follow();
        break;
    default: break;
    }
    return false;
}

void WindowBuffer::follow() {
    if (!watchingHandle_ && window_.windowHandle()) {
        window_.windowHandle()->installEventFilter(this);
        watchingHandle_ = true;
    }
    const bool wantLong = !windowSeen(window_);
    if (wantLong == long_) return;
    long_ = wantLong;
    if (driver_) driver_->preferLongBuffer(wantLong);
}
