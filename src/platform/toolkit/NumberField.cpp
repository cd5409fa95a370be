#include "platform/toolkit/NumberField.h"

#include "platform/toolkit/WheelGuard.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QToolTip>
#include <QValidator>

#include <cmath>
#include <optional>

namespace toolkit {

namespace {

// Longer than any number a field here holds, short enough to bound the work.
constexpr int kLongestEntry = 24;
constexpr int kMostIntegerDigits = 9;
constexpr const char* kGuardName = "numberFieldGuard";

struct Rules {
    double minimum;
    double maximum;
    int decimals;
};

std::optional<Rules> rulesOf(const QAbstractSpinBox& field) {
    if (auto* real = qobject_cast<const QDoubleSpinBox*>(&field))
        return Rules{real->minimum(), real->maximum(), real->decimals()};
    if (auto* whole = qobject_cast<const QSpinBox*>(&field))
        return Rules{static_cast<double>(whole->minimum()), static_cast<double>(whole->maximum()), 0};
    return std::nullopt;
}

// A number as typed: its sign, the digits before and after the point.
struct Typed {
    bool negative = false;
    bool point = false;
    QString whole;
    QString fraction;
};

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

std::optional<Typed> parse(const QString& text, const QLocale& locale) {
    Typed typed;
    int at = 0;
    if (text.startsWith(u'-') || text.startsWith(u'+') || text.startsWith(locale.negativeSign())) {
        typed.negative = !text.startsWith(u'+');
        at = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : static_cast<int>(locale.negativeSign().size());
    }
    const QString point = locale.decimalPoint();
    while (at < text.size()) {
        if (isAsciiDigit(text[at])) {
            (typed.point ? typed.fraction : typed.whole) += text[at];
            ++at;
        } else if (!typed.point && QStringView(text).sliced(at).startsWith(point)) {
            typed.point = true;
            at += static_cast<int>(point.size());
        } else {
            return std::nullopt;
        }
    }
    return typed;
}

bool overlaps(double low, double high, const Rules& rules) { return low <= rules.maximum && high >= rules.minimum; }

// Whether some way of typing on from here ends within the range: more
// decimals add less than one unit of the last one typed; more digits before
// the point multiply the number by ten at a time. Each way reaches from its
// smallest number to its largest, one unit of the field's last decimal
// short of the next.
bool reachable(const Typed& typed, double magnitude, const Rules& rules) {
    const double sign = typed.negative ? -1.0 : 1.0;
    const double last = std::pow(10.0, -rules.decimals);
    auto within = [&](double from, double to) {
        return overlaps(std::min(sign * from, sign * to), std::max(sign * from, sign * to), rules);
    };
    if (typed.point) return within(magnitude, magnitude + std::pow(10.0, -typed.fraction.size()) - last);
    if (within(magnitude, magnitude + 1.0 - last)) return true;
    double scale = 1.0;
    for (auto digits = typed.whole.size(); digits < kMostIntegerDigits; ++digits) {
        scale *= 10.0;
        if (within(magnitude * scale, (magnitude + 1.0) * scale - last)) return true;
    }
    return false;
}

// `typingGoesOn`: an entry that more typing could bring into the range is
// half-typed; once entered, a number out of the range is just that.
Entry classify(const QString& raw, const Rules& rules, const QLocale& locale, bool typingGoesOn = true) {
    const QString text = raw.trimmed();
    if (text.size() > kLongestEntry) return Entry::notANumber;
    const std::optional<Typed> typed = parse(text, locale);
    if (!typed) return Entry::notANumber;
    if (typed->point && rules.decimals == 0) return Entry::notWhole;
    if (typed->fraction.size() > rules.decimals) return Entry::tooManyDecimals;
    if (typed->whole.size() > kMostIntegerDigits) return Entry::notANumber;
    if (typed->whole.isEmpty() && typed->fraction.isEmpty()) return Entry::halfTyped;
    const QString digits = (typed->whole.isEmpty() ? QStringLiteral("0") : typed->whole) +
                           (typed->fraction.isEmpty() ? QString() : "." + typed->fraction);
    const double magnitude = digits.toDouble();
    const double value = typed->negative ? -magnitude : magnitude;
    const bool ended = !typed->point || !typed->fraction.isEmpty();
    if (ended && value >= rules.minimum && value <= rules.maximum) return Entry::complete;
    if (ended && !typingGoesOn) return Entry::beyondRange;
    return reachable(*typed, magnitude, rules) ? Entry::halfTyped : Entry::beyondRange;
}

QString number(double value, const QLocale& locale) {
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', QLocale::FloatingPointShortest);
}

QString rangeText(const Rules& rules, const QLocale& locale, const QString& unit) {
    QString text = number(rules.minimum, locale) + u'\u2013' + number(rules.maximum, locale);
    return unit.isEmpty() ? text : text + u' ' + unit;
}

QString problemText(Entry entry, const Rules& rules) {
    switch (entry) {
    case Entry::halfTyped: return QStringLiteral("Not a complete number");
    case Entry::beyondRange: return QStringLiteral("Out of range");
    case Entry::notANumber: return QStringLiteral("Numbers only");
    case Entry::notWhole: return QStringLiteral("Whole numbers only");
    case Entry::tooManyDecimals:
        return rules.decimals == 1 ? QStringLiteral("At most 1 decimal")
                                   : QStringLiteral("At most %1 decimals").arg(rules.decimals);
    case Entry::complete: break;
    }
    return {};
}

// The line edit's validator: every keystroke goes in (up to a length), so the
// field shows what was typed; only a complete entry counts as acceptable.
class ShowEveryKeystroke final : public QValidator {
public:
    ShowEveryKeystroke(const QAbstractSpinBox& field, QObject* parent) : QValidator(parent), field_(field) {}
    State validate(QString& input, int&) const override {
        if (input.size() > kLongestEntry) return Invalid;
        const std::optional<Rules> rules = rulesOf(field_);
        return rules && classify(input, *rules, field_.locale()) == Entry::complete ? Acceptable : Intermediate;
    }

private:
    const QAbstractSpinBox& field_;
};

class FieldGuard final : public QObject {
public:
    FieldGuard(QAbstractSpinBox& field, const QString& unit)
        : QObject(&field), field_(field), edit_(*field.findChild<QLineEdit*>()), unit_(unit) {
        setObjectName(kGuardName);
        // Anything Qt itself has to make of a wrong entry falls back to the
        // committed value, never to a bound.
        field.setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
        field.setKeyboardTracking(false);
        edit_.setMaxLength(kLongestEntry);
        edit_.setValidator(new ShowEveryKeystroke(field, &edit_));
        field.installEventFilter(this);
        connect(&edit_, &QLineEdit::textChanged, this, [this] { textChanged(); });
    }

    Entry entry(bool typingGoesOn = true) const {
        return classify(edit_.text(), *rulesOf(field_), field_.locale(), typingGoesOn);
    }
    const QString& complaint() const { return complaint_; }

    // Commits a complete entry as leaving the field does; false otherwise.
    bool commit() {
        if (entry() != Entry::complete) return false;
        field_.interpretText();
        return true;
    }

    bool eventFilter(QObject*, QEvent* event) override {
        // Leaving, or stepping (which Qt would only spend on mending the
        // text), starts from the committed value.
        if (event->type() == QEvent::FocusOut || event->type() == QEvent::Wheel) {
            if (entry() != Entry::complete) restore();
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            if (entry() != Entry::complete) restore();
            return false;
        }
        if (key == Qt::Key_Escape) return restore();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const Entry entered = entry(false);
            if (entered == Entry::complete) return false;  // the field commits it
            complain(entered);
            return true;
        }
        return false;
    }

private:
    // While typing, only what no further typing can mend is marked.
    void textChanged() {
        const Entry now = entry();
        if (now == Entry::complete || now == Entry::halfTyped)
            calm();
        else
            complain(now);
    }

    // True when there was something to put back.
    bool restore() {
        const bool changed = !complaint_.isEmpty() || edit_.text() != committedText();
        if (auto* real = qobject_cast<QDoubleSpinBox*>(&field_)) real->setValue(real->value());
        if (auto* whole = qobject_cast<QSpinBox*>(&field_)) whole->setValue(whole->value());
        calm();
        return changed;
    }

    QString committedText() const {
        if (auto* real = qobject_cast<const QDoubleSpinBox*>(&field_)) return real->textFromValue(real->value());
        if (auto* whole = qobject_cast<const QSpinBox*>(&field_)) return number(whole->value(), field_.locale());
        return edit_.text();
    }

    void complain(Entry entry) {
        const Rules rules = *rulesOf(field_);
        const QString text = problemText(entry, rules) + ": " + rangeText(rules, field_.locale(), unit_) +
                             ". Escape puts back " + committedText() + ".";
        if (text == complaint_) return;
        if (complaint_.isEmpty()) {
            // What the field shows when nothing is wrong, as it is now.
            calmPalette_ = field_.palette();
            calmToolTip_ = field_.toolTip();
            calmDescription_ = field_.accessibleDescription();
        }
        complaint_ = text;
        QPalette marked = calmPalette_;
        marked.setColor(QPalette::Base, QColor(0xff, 0xd8, 0xd8));
        marked.setColor(QPalette::Text, QColor(0x80, 0x00, 0x00));
        field_.setPalette(marked);
        field_.setToolTip(text);
        field_.setAccessibleDescription(text);
        tell(text);
        if (field_.isVisible()) QToolTip::showText(field_.mapToGlobal(QPoint(0, field_.height())), text, &field_);
    }

    void calm() {
        if (complaint_.isEmpty()) return;
        complaint_.clear();
        field_.setPalette(calmPalette_);
        field_.setToolTip(calmToolTip_);
        field_.setAccessibleDescription(calmDescription_);
        tell(QString());
        QToolTip::hideText();
    }

    // A main window's status bar shows the status tips its widgets send up.
    void tell(const QString& text) {
        QStatusTipEvent tip(text);
        QApplication::sendEvent(&field_, &tip);
    }

    QAbstractSpinBox& field_;
    QLineEdit& edit_;
    QString unit_;
    QPalette calmPalette_;
    QString calmToolTip_;
    QString calmDescription_;
    QString complaint_;
};

// The guard is found by name: it has no meta-object of its own to be cast by.
FieldGuard* guardOf(const QAbstractSpinBox& field) {
    return static_cast<FieldGuard*>(field.findChild<QObject*>(kGuardName, Qt::FindDirectChildrenOnly));
}

}  // namespace

void guardNumberField(QAbstractSpinBox& field, const QString& unit) {
    ignoreWheelUnlessFocused(field);
    if (guardOf(field) || !rulesOf(field) || !field.findChild<QLineEdit*>()) return;
    new FieldGuard(field, unit);
}

Entry entryOf(const QAbstractSpinBox& field) {
    const FieldGuard* guard = guardOf(field);
    return guard ? guard->entry() : Entry::complete;
}

QString fieldComplaint(const QAbstractSpinBox& field) {
    const FieldGuard* guard = guardOf(field);
    return guard ? guard->complaint() : QString();
}

void commitFocusedField() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        auto* field = qobject_cast<QAbstractSpinBox*>(w);
        if (FieldGuard* guard = field ? guardOf(*field) : nullptr) {
            guard->commit();
            return;
        }
    }
}

}  // namespace toolkit
