/*
 * Gives Qt's accessibility layer its own interfaces for sliders and push buttons, made by
 * accountOf when Qt asks about an object. The slider's interface converts between positions and
 * units through QtValueControl, in both directions. The button's turns press and toggle into an
 * ordinary click, so the same slots run as for a mouse.
 */
#include "platform/toolkit/AccessibleControls.h"

#include "platform/toolkit/QtControls.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QPushButton>
#include <QSlider>

namespace toolkit {

namespace {

class UnitSlider final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit UnitSlider(QSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The base class does not know of the value interface added here. The cast comes before
        // the conversion to void*, because that base may sit at another address than the object.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return valueText();
        // The value with its unit first, then what Qt would say (the
        // description or the tooltip): a reader's value has no unit.
        if (kind == QAccessible::Description) {
            const QString more = QAccessibleWidget::text(kind);
            // A value of 200 with unit "Hz" and a tooltip "Pitch" reads "200 Hz. Pitch".
            return more.isEmpty() ? valueText() : valueText() + ". " + more;
        }
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return units(slider().value()); }
    void setCurrentValue(const QVariant& value) override {
        bool ok = false;
        const double wanted = value.toDouble(&ok);
        // The reader speaks in units, the slider in positions. QSlider keeps the position in range
        // and emits valueChanged if it changed; a value that is no number is ignored.
        if (ok) slider().setValue(QtValueControl::positionFor(slider(), wanted));
    }
    QVariant maximumValue() const override { return units(slider().maximum()); }
    QVariant minimumValue() const override { return units(slider().minimum()); }
    // Converts a distance as if it were a position, which holds only while position 0 stands for
    // value 0.
    QVariant minimumStepSize() const override { return units(slider().singleStep()); }

private:
    QSlider& slider() const { return *static_cast<QSlider*>(widget()); }
    double units(int position) const { return QtValueControl::valueAt(slider(), position); }

    QString valueText() const {
        const QString unit = slider().property("unit").toString();
        // Up to ten significant digits without trailing zeros: 4.50 reads "4.5".
        const QString number = QString::number(units(slider().value()), 'g', 10);
        return unit.isEmpty() ? number : number + ' ' + unit;
    }
};

class ClickingButton final : public QAccessibleWidget {
public:
    explicit ClickingButton(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && button().accessibleName().isEmpty())
            return QString(button().text()).remove('&');
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button().isDown();
        state.checkable = button().isCheckable();
        state.checked = button().isChecked();
        return state;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (button().isEnabled()) {
            names << pressAction();
            if (button().isCheckable()) names << toggleAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        // Both names end in one click, which also flips a checkable button. Enabled is tested
        // again here, as it may have changed since the names were listed.
        if (name != pressAction() && name != toggleAction()) return QAccessibleWidget::doAction(name);
        if (button().isEnabled()) button().click();
    }

    QStringList keyBindingsForAction(const QString& name) const override {
        const QKeySequence mnemonic = QKeySequence::mnemonic(button().text());
        // "&Play" yields Alt+P; a text without a mnemonic falls through to Qt's answer.
        if (name == pressAction() && !mnemonic.isEmpty()) return {mnemonic.toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    QAbstractButton& button() const { return *static_cast<QAbstractButton*>(widget()); }
};

// Qt asks with the object's class name, then with those of its base classes, so a class derived
// from QSlider can end up here too. nullptr leaves the object to the other factories; an interface
// returned belongs to Qt.
QAccessibleInterface* accountOf(const QString& className, QObject* object) {
    if (className == QLatin1String("QSlider")) {
        if (auto* slider = qobject_cast<QSlider*>(object)) return new UnitSlider(slider);
    }
    if (className == QLatin1String("QPushButton")) {
        if (auto* button = qobject_cast<QPushButton*>(object)) return new ClickingButton(button);
    }
    return nullptr;
}

}  // namespace

void installAccessibleControls() {
    QAccessible::installFactory(accountOf);  // once: Qt keeps each factory once
}

}  // namespace toolkit
