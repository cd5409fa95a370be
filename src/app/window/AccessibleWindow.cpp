/*
 * Answers a screen reader's questions about a level meter with numbers and text. Once the factory
 * is installed, Qt offers it objects that need an account; it makes one for a meter and returns
 * null otherwise, so Qt looks elsewhere. The account keeps no reading of its own: each query goes
 * to the live meter.
 */
#include "app/window/AccessibleWindow.h"

#include "platform/toolkit/AccessibleControls.h"
#include "app/window/LevelMeter.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>

namespace {

class AccessibleMeter final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleMeter(LevelMeter* meter) : QAccessibleWidget(meter, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast picks the right base: with two bases, a bare this turned into void* would point
        // at the widget part.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value || kind == QAccessible::Description) return meter().reading();
        return QAccessibleWidget::text(kind);
    }

    // The held peak, as the number beside the bar shows it; silence at the floor.
    QVariant currentValue() const override { return std::max(meter().holdDb(), LevelMeter::kFloorDb); }
    void setCurrentValue(const QVariant&) override {}  // it only shows
    QVariant maximumValue() const override { return 0.0; }
    QVariant minimumValue() const override { return LevelMeter::kFloorDb; }
    QVariant minimumStepSize() const override { return 0.1; }

private:
    LevelMeter& meter() const { return *static_cast<LevelMeter*>(widget()); }
};

QAccessibleInterface* accountOfMeter(const QString& className, QObject* object) {
    // Qt tries base class names too, so a class derived from LevelMeter also gets here.
    if (className != QLatin1String("LevelMeter")) return nullptr;
    auto* meter = qobject_cast<LevelMeter*>(object);
    return meter ? new AccessibleMeter(meter) : nullptr;
}

}  // namespace

void installAccessibleWindow() {
    toolkit::installAccessibleControls();
    QAccessible::installFactory(accountOfMeter);  // once: Qt keeps each factory once
}
