#pragma once
// The window operations the controller relies on, as small interfaces it can
// talk to without knowing the widget toolkit. The Qt implementations are in
// QtControls.h; tests may implement them with plain fakes.

#include "platform/toolkit/Object.h"

namespace toolkit {

class Window : public Object {
public:
    // Puts the window in front of all others and gives it the keyboard.
    virtual void makeKeyAndOrderFront(Object* sender) = 0;
};

// A control whose value is read as a double, such as a slider.
class ValueControl : public Object {
public:
    virtual double doubleValue() const = 0;
    virtual Window* window() const = 0;
};

// A numeric field that shows the number it is given.
class DisplayField : public Object {
public:
    virtual void setDoubleValue(double value) = 0;
};

// A field holding a whole number.
class IntegerField : public Object {
public:
    virtual int intValue() const = 0;
    virtual void setIntValue(int value) = 0;
};

class Button : public Object {
public:
    // A disabled button is greyed out and sends no action.
    virtual void setEnabled(bool enabled) = 0;
};

}  // namespace toolkit
