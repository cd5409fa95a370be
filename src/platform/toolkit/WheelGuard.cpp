#include "platform/toolkit/WheelGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace toolkit {

namespace {

class WheelGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* control = static_cast<QWidget*>(watched);
        if (control->hasFocus()) return false;
        // On to what holds it, so a scroll area around it still scrolls.
        if (QWidget* holder = control->parentWidget()) QCoreApplication::sendEvent(holder, event);
        return true;
    }
};

}  // namespace

void ignoreWheelUnlessFocused(QWidget& control) {
    // A wheel would otherwise also give the control its focus.
    if (control.focusPolicy() == Qt::WheelFocus) control.setFocusPolicy(Qt::StrongFocus);
    control.installEventFilter(new WheelGuard(&control));
}

}  // namespace toolkit
