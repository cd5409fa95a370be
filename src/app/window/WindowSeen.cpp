#include "app/window/WindowSeen.h"

#include <QEvent>

// Showing and restoring reach the widget; being uncovered reaches only its
// window system handle, which exists once shown.
void SeenAgain::wait(QWidget& widget) {
    stopWatching();
    widget_ = &widget;
    window_ = widget.window();
    window_->installEventFilter(this);
    check();
}

bool SeenAgain::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
        QMetaObject::invokeMethod(this, [this] { check(); }, Qt::QueuedConnection);  // once the change is done
        break;
    default: break;
    }
    return false;
}

void SeenAgain::check() {
    if (!widget_ || !window_) return stopWatching();
    if (!handle_ && window_->windowHandle()) {
        handle_ = window_->windowHandle();
        handle_->installEventFilter(this);
    }
    if (!windowSeen(*widget_)) return;
    stopWatching();
    seen_();
}

void SeenAgain::stopWatching() {
    if (window_) window_->removeEventFilter(this);
    if (handle_) handle_->removeEventFilter(this);
    widget_ = nullptr;
    window_ = nullptr;
    handle_ = nullptr;
}
