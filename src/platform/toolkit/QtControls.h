#pragma once
// The control interfaces over Qt widgets. Each wraps a widget it does not own.

#include "platform/toolkit/Controls.h"

class QAbstractButton;
class QDoubleSpinBox;
class QSlider;
class QSpinBox;
class QWidget;

namespace toolkit {

// The window the widget sits in, whichever that is when it is brought to
// the front: the widget itself, or a frame it was put into.
class QtWindow final : public Window {
public:
    explicit QtWindow(QWidget* widget) : widget_(widget) {}
    void makeKeyAndOrderFront(Object* sender) override;

private:
    QWidget* widget_;
};

// A slider whose integer positions stand for decimal values: position p is
// the value p / 10^decimals, `decimals` being a property of the slider (0
// when absent).
class QtValueControl final : public ValueControl {
public:
    QtValueControl(QSlider* slider, Window* window);
    double doubleValue() const override;
    Window* window() const override { return window_; }

    static int decimals(const QSlider& slider);
    static double valueAt(const QSlider& slider, int position);
    // The position nearest to a value, within the slider's range.
    static int positionFor(const QSlider& slider, double value);
    // The same for a slider's decimals known already.
    static int positionFor(const QSlider& slider, double value, int decimals);
    // Gives the slider the positions of the values from `minimum` to `maximum`.
    static void setValueRange(QSlider& slider, double minimum, double maximum);

    // Everything a value slider is: its decimals, range, steps (in values)
    // and the value it shows, set quietly.
    struct Scale {
        int decimals;
        double minimum, maximum;
        double singleStep, pageStep;
        double value;
    };
    static void setScale(QSlider& slider, const Scale& scale);

private:
    QSlider* slider_;
    Window* window_;
};

// A number field showing the value of its control, with the same decimals.
class QtDisplayField final : public DisplayField {
public:
    explicit QtDisplayField(QDoubleSpinBox* field) : field_(field) {}
    void setDoubleValue(double value) override;

private:
    QDoubleSpinBox* field_;
};

// A whole-number field the controller writes (the sleep timer's count).
// While it does, settingByController(field) is true, so what follows the
// field can tell the count from a person's entry.
class QtIntegerField final : public IntegerField {
public:
    explicit QtIntegerField(QSpinBox* field) : field_(field) {}
    int intValue() const override;
    void setIntValue(int value) override;

private:
    QSpinBox* field_;
};

bool settingByController(const QSpinBox& field);

class QtButton final : public Button {
public:
    explicit QtButton(QAbstractButton* button) : button_(button) {}
    void setEnabled(bool enabled) override;

private:
    QAbstractButton* button_;
};

}  // namespace toolkit
