#pragma once
// Whether anyone can see a widget's window: shown and exposed (not hidden,
// minimised or fully covered, as far as the window system says). What only
// mirrors the sound into the window does nothing while it is not seen.

#include <QWidget>
#include <QWindow>

inline bool windowSeen(const QWidget& widget) {
    const QWidget* window = widget.window();
    const QWindow* handle = window->windowHandle();
    return window->isVisible() && handle && handle->isExposed();
}
