#include "platform/toolkit/SteadyLabel.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

#include <algorithm>

namespace toolkit {

namespace {

QChar widestDigit(const QFontMetrics& metrics) {
    QChar widest = u'0';
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest)) widest = QChar(digit);
    return widest;
}

QString withDigitsAs(QString text, QChar digit) {
    for (QChar& c : text)
        if (c.isDigit()) c = digit;
    return text;
}

}  // namespace

// Measured as the label itself measures, margins and indent included.
void holdSizeFor(QLabel& label, const QStringList& texts) {
    const QString kept = label.text();
    label.setWordWrap(false);
    label.setMinimumSize(0, 0);
    label.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QChar digit = widestDigit(label.fontMetrics());
    QSize widest = label.sizeHint();
    for (const QString& text : texts) {
        label.setText(withDigitsAs(text, digit));
        widest = widest.expandedTo(label.sizeHint());
    }
    label.setText(kept);
    label.setFixedSize(widest);
    // Filled by itself, so a new text repaints the label alone, not what is behind it.
    label.setAutoFillBackground(true);
}

// Only the strategy is the widget's own: the rest of its font follows its parent's.
void skipShaping(QWidget& widget) {
    QFont font = widget.font();
    font.setStyleStrategy(static_cast<QFont::StyleStrategy>(font.styleStrategy() | QFont::PreferNoShaping));
    font.setResolveMask(QFont::StyleStrategyResolved);
    widget.setFont(font);
}

bool setTextIfNew(QLabel& label, const QString& text) {
    if (label.text() == text) return false;
    label.setText(text);
    return true;
}

}  // namespace toolkit
