#include "app/window/LevelMeter.h"

#include "platform/toolkit/SteadyLabel.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kSilence = -std::numeric_limits<double>::infinity();
constexpr double kNever = std::numeric_limits<double>::infinity();  // an age past every hold

// 20·log10 of the peak; silence for 0 and anything below the floor.
double decibels(float peak) {
    if (!(peak > 0.0f)) return kSilence;
    const double db = 20.0 * std::log10(static_cast<double>(peak));
    return db < LevelMeter::kFloorDb ? kSilence : db;
}

// Where a level lies along the bar, 0 at the floor and 1 at full scale.
double fraction(double db) {
    return std::clamp((db - LevelMeter::kFloorDb) / -LevelMeter::kFloorDb, 0.0, 1.0);
}

// Green through the comfortable range, amber close to full scale, red at it.
QColor colourAt(double db) {
    if (db >= -1.0) return QColor(0xd0, 0x30, 0x30);
    if (db >= -6.0) return QColor(0xe0, 0xa0, 0x20);
    return QColor(0x40, 0xa8, 0x50);
}

QColor troughColour(const QPalette& palette) { return palette.color(QPalette::Base).darker(115); }

}  // namespace

// The bar: a trough, the level filled in from the left, the hold mark.
class LevelMeter::Bar final : public QWidget {
public:
    explicit Bar(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);  // it paints every pixel of its own
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    // Repaints the columns whose look changes with the new levels, if any.
    void display(double levelDb, double holdDb) {
        levelDb_ = levelDb;
        holdDb_ = holdDb;
        const int filled = filledColumns(), holdAt = holdColumn();
        QRegion changed;
        if (filled != filled_) changed += columns(std::min(filled, filled_), std::max(filled, filled_));
        if (holdAt != holdAt_) {
            if (holdAt_ >= 0) changed += columns(holdAt_, holdAt_ + kHoldMarkWidth);
            if (holdAt >= 0) changed += columns(holdAt, holdAt + kHoldMarkWidth);
        }
        filled_ = filled;
        holdAt_ = holdAt;
        if (!changed.isEmpty()) update(changed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        filled_ = filledColumns();  // after a resize too
        holdAt_ = holdColumn();
        QPainter painter(this);
        painter.fillRect(rect(), troughColour(palette()));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        const QRect in = inside();
        if (filled_ > 0) painter.fillRect(QRect(in.left(), in.top(), filled_, in.height()), colourAt(levelDb_));
        if (holdAt_ >= 0)
            painter.fillRect(QRect(in.left() + holdAt_, in.top(), kHoldMarkWidth, in.height()),
                             palette().color(QPalette::WindowText));
    }

private:
    static constexpr int kHoldMarkWidth = 2;

    QRect inside() const { return rect().adjusted(1, 1, -1, -1); }
    int filledColumns() const {
        return levelDb_ == kSilence ? 0 : static_cast<int>(std::lround(fraction(levelDb_) * inside().width()));
    }
    int holdColumn() const {
        return holdDb_ == kSilence ? -1 : static_cast<int>(std::lround(fraction(holdDb_) * (inside().width() - 1)));
    }
    // Columns from..to (exclusive) of the inside; at least one.
    QRect columns(int from, int to) const {
        const QRect in = inside();
        from = std::max(from, 0);
        return QRect(in.left() + from, in.top(), std::max(to - from, 1), in.height());
    }

    double levelDb_ = kSilence;
    double holdDb_ = kSilence;
    int filled_ = 0;
    int holdAt_ = -1;
};

// The clip mark: a square that lights at full scale.
class LevelMeter::ClipMark final : public QWidget {
public:
    explicit ClipMark(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

    void display(bool lit) {
        if (lit == lit_) return;
        lit_ = lit;
        update();
    }

    QSize sizeHint() const override { return {fontMetrics().height() + 6, fontMetrics().height() + 6}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), lit_ ? colourAt(0.0) : troughColour(palette()));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    bool lit_ = false;
};

LevelMeter::LevelMeter(QWidget* parent)
    : QWidget(parent), levelDb_(kSilence), holdDb_(kSilence), clipAge_(kNever), numberAge_(kNever),
      bar_(new Bar(this)), clipMark_(new ClipMark(this)), number_(new QLabel(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    bar_->setMinimumWidth(kBarMinimumWidth);
    row->addWidget(bar_, 1);
    row->addWidget(clipMark_);
    row->addSpacing(3);
    row->addWidget(number_);
    toolkit::skipShaping(*number_);  // a reading that changes several times a second
    sizeNumber();
    number_->setText(reading());
    setAccessibleDescription(reading());
}

void LevelMeter::showPeak(float peak, double seconds) {
    seconds = std::max(seconds, 0.0);
    const double db = decibels(peak);
    double fallen = levelDb_ - kFallDbPerSecond * seconds;
    if (fallen < kFloorDb) fallen = kSilence;
    levelDb_ = std::max(db, fallen);

    holdAge_ += seconds;
    if (db >= holdDb_) {
        holdDb_ = db;
        holdAge_ = 0.0;
    } else if (holdAge_ >= kHoldSeconds) {
        holdDb_ = levelDb_;  // a new peak to hold from here on
        holdAge_ = 0.0;
    }

    clipAge_ = peak >= 1.0f ? 0.0 : clipAge_ + seconds;
    numberAge_ += seconds;
    shown();
}

void LevelMeter::fallToSilence() {
    levelDb_ = holdDb_ = kSilence;
    holdAge_ = 0.0;
    clipAge_ = kNever;
    numberAge_ = kNever;  // silence shows at once
    shown();
}

QString LevelMeter::reading() const {
    QString text = holdDb_ == kSilence ? QStringLiteral("silent") : QString::number(holdDb_, 'f', 1) + " dBFS";
    if (clipped()) text += QStringLiteral(", clipping");
    return text;
}

void LevelMeter::shown() {
    bar_->display(levelDb_, holdDb_);
    clipMark_->display(clipped());
    // A fade raises the hold at every poll: ten numbers a second can be
    // neither read nor spoken, and each costs the window a text to draw.
    if (numberAge_ < kNumberSeconds) return;
    const QString text = reading();
    if (text == number_->text()) return;
    numberAge_ = 0.0;
    number_->setText(text);
    setAccessibleDescription(text);  // spoken only when it changes
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, std::max(holdDb_, kFloorDb));
        QAccessible::updateAccessibility(&changed);
    }
}

// Room for the widest reading, measured once a font: shaping text costs more
// than drawing the bar. Held at one size in both directions, since a label
// that may grow has every new reading lay the whole window out again.
void LevelMeter::sizeNumber() {
    toolkit::holdSizeFor(*number_, {QStringLiteral("-60.0 dBFS, clipping")});
}

void LevelMeter::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) sizeNumber();
    QWidget::changeEvent(event);
}

QSize LevelMeter::sizeHint() const { return QSize(320, fontMetrics().height() + 6).expandedTo(minimumSizeHint()); }

// The number in full beside a bar still long enough to follow by eye.
QSize LevelMeter::minimumSizeHint() const {
    return layout()->minimumSize().expandedTo({0, fontMetrics().height() + 6});
}
