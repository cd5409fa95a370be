#include "LevelMeter.h"

#include <QPainter>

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

}  // namespace

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent), levelDb_(kSilence), holdDb_(kSilence), clipAge_(kNever) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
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
    shown();
}

void LevelMeter::fallToSilence() {
    levelDb_ = holdDb_ = kSilence;
    holdAge_ = 0.0;
    clipAge_ = kNever;
    shown();
}

QString LevelMeter::reading() const {
    QString text = holdDb_ == kSilence ? QStringLiteral("silent") : QString::number(holdDb_, 'f', 1) + " dBFS";
    if (clipped()) text += QStringLiteral(", clipping");
    return text;
}

void LevelMeter::shown() {
    const QString text = reading();
    if (text != accessibleDescription()) setAccessibleDescription(text);  // spoken only when it changes
    update();
}

QSize LevelMeter::sizeHint() const { return {320, fontMetrics().height() + 6}; }

QSize LevelMeter::minimumSizeHint() const { return {160, fontMetrics().height() + 6}; }

void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const int textWidth = metrics.horizontalAdvance(QStringLiteral("-60.0 dBFS, clipping")) + 8;
    const int clipWidth = height();
    const QRect bar(0, 0, std::max(width() - textWidth - clipWidth - 4, 1), height());
    const QRect clip(bar.right() + 3, 0, clipWidth, height());
    const QRect text(clip.right() + 6, 0, textWidth - 4, height());

    painter.fillRect(bar, palette().color(QPalette::Base).darker(115));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    if (levelDb_ != kSilence) {
        const int filled = static_cast<int>(std::lround(fraction(levelDb_) * (bar.width() - 2)));
        painter.fillRect(QRect(bar.left() + 1, bar.top() + 1, filled, bar.height() - 2), colourAt(levelDb_));
    }
    if (holdDb_ != kSilence) {
        const int x = bar.left() + 1 + static_cast<int>(std::lround(fraction(holdDb_) * (bar.width() - 3)));
        painter.fillRect(QRect(x, bar.top() + 1, 2, bar.height() - 2), palette().color(QPalette::WindowText));
    }

    painter.fillRect(clip, clipped() ? colourAt(0.0) : palette().color(QPalette::Base).darker(115));
    painter.drawRect(clip.adjusted(0, 0, -1, -1));

    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, reading());
}
