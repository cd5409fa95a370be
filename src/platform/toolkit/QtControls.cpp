/*
 * Carries calls on the toolkit interfaces through to Qt widgets. Sliders hold only integers, so
 * values cross over by a power of ten taken from the slider's own "decimals" property, multiplied
 * on the way in and divided on the way out. Rescaling a slider and writing a display field block
 * the widget's signals, while the integer field lets them out under a flag its listeners can
 * query.
 */
#include "platform/toolkit/QtControls.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace toolkit {

namespace {
double scaleFor(int decimals) { return std::pow(10.0, decimals); }
}  // namespace

void QtWindow::makeKeyAndOrderFront(Object*) {
    QWidget* window = widget_->window();
    window->show();
    window->raise();
    window->activateWindow();
}

QtValueControl::QtValueControl(QSlider* slider, Window* window) : slider_(slider), window_(window) {}

double QtValueControl::doubleValue() const { return valueAt(*slider_, slider_->value()); }

int QtValueControl::decimals(const QSlider& slider) { return slider.property("decimals").toInt(); }

// Dividing by a power of ten gives the decimal nearest to p / 10^d, where
// multiplying by a step of 0.1 would not (3 * 0.1 != 0.3).
double QtValueControl::valueAt(const QSlider& slider, int position) {
    return position / scaleFor(decimals(slider));
}

int QtValueControl::positionFor(const QSlider& slider, double value) {
    return positionFor(slider, value, decimals(slider));
}

int QtValueControl::positionFor(const QSlider& slider, double value, int decimals) {
    // With one decimal, 2.46 becomes 24.6 and rounds to position 25, which reads back as 2.5.
    const double position = std::round(value * scaleFor(decimals));
    // Negated so that NaN, which fails every ordered comparison, lands on the minimum; both bounds
    // are checked as doubles, before the cast could overflow an int.
    if (!(position >= slider.minimum())) return slider.minimum();
    if (position > slider.maximum()) return slider.maximum();
    return static_cast<int>(position);
}

void QtValueControl::setValueRange(QSlider& slider, double minimum, double maximum) {
    const double scale = scaleFor(decimals(slider));
    slider.setRange(static_cast<int>(std::round(minimum * scale)), static_cast<int>(std::round(maximum * scale)));
}

void QtValueControl::setScale(QSlider& slider, const Scale& scale) {
    const QSignalBlocker quiet(slider);
    // Must come first: setValueRange and positionFor read the decimals back from the slider.
    slider.setProperty("decimals", scale.decimals);
    setValueRange(slider, scale.minimum, scale.maximum);
    const double positionsPerUnit = scaleFor(scale.decimals);
    slider.setSingleStep(static_cast<int>(std::round(scale.singleStep * positionsPerUnit)));
    slider.setPageStep(static_cast<int>(std::round(scale.pageStep * positionsPerUnit)));
    // Follows the range, because positionFor clamps to the slider's current limits.
    slider.setValue(positionFor(slider, scale.value));
}

// The field's own signals stay quiet: only a person's edit moves the control.
void QtDisplayField::setDoubleValue(double value) {
    const QSignalBlocker quiet(field_);
    field_->setValue(value);
}

int QtIntegerField::intValue() const { return field_->value(); }

namespace {
constexpr const char* kSettingByController = "settingByController";
}  // namespace

void QtIntegerField::setIntValue(int value) {
    // Raised around setValue because directly connected valueChanged slots run inside that call,
    // and only there can they see it.
    field_->setProperty(kSettingByController, true);
    field_->setValue(value);
    field_->setProperty(kSettingByController, false);
}

bool settingByController(const QSpinBox& field) { return field.property(kSettingByController).toBool(); }

void QtButton::setEnabled(bool enabled) { button_->setEnabled(enabled); }

}  // namespace toolkit
