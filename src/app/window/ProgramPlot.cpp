#include "app/window/ProgramPlot.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Enough for a smooth line at any width a window gives the plot; the line
// is sampled once a program, not once a repaint.
constexpr std::size_t kPoints = 512;
constexpr int kPositionLineWidth = 2;

// Voice one blue, voice two orange: told apart by most kinds of colour vision.
const QColor kVoiceColours[program::kVoiceCount] = {QColor(0x30, 0x70, 0xc0), QColor(0xe0, 0x80, 0x20)};
const char* const kVoiceNames[program::kVoiceCount] = {"voice one", "voice two"};

QString hertzText(double hz) { return QString::number(hz, 'g', 3) + " Hz"; }

// Per voice, the lowest and highest beat it sounds, for a screen reader.
QString summary(const std::vector<program::BeatPoint>& points) {
    QStringList voices;
    for (int v = 0; v < program::kVoiceCount; ++v) {
        double low = std::numeric_limits<double>::infinity(), high = -low;
        for (const program::BeatPoint& p : points)
            if (p.beatHz[v]) {
                low = std::min(low, *p.beatHz[v]);
                high = std::max(high, *p.beatHz[v]);
            }
        const QString name = kVoiceNames[v];
        if (low > high)
            voices << name + " silent";
        else if (low == high)
            voices << name + " beats at " + hertzText(low);
        else
            voices << name + " beats from " + hertzText(low) + " to " + hertzText(high);
    }
    return "Beat over the program: " + voices.join(", ");
}

}  // namespace

ProgramPlot::ProgramPlot(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent);  // it fills every pixel: the box behind need not paint
    setAccessibleName(QStringLiteral("Beat plot"));
}

void ProgramPlot::showProgram(const program::Program* shown) {
    points_ = shown ? program::beatPlot(*shown, kPoints) : std::vector<program::BeatPoint>{};
    spanSeconds_ = shown ? program::plotSpanSeconds(*shown) : 0.0;
    maxBeatHz_ = 0.0;
    for (const program::BeatPoint& p : points_)
        for (const auto& beat : p.beatHz)
            if (beat) maxBeatHz_ = std::max(maxBeatHz_, *beat);
    positionSeconds_ = 0.0;
    positionColumn_ = columnAt(0.0);
    setAccessibleDescription(shown ? summary(points_) : QString());
    drawn_ = QPixmap();
    update();
}

void ProgramPlot::showPosition(double seconds) {
    positionSeconds_ = seconds;
    const int column = columnAt(seconds);
    if (column == positionColumn_) return;
    const QRect in = inside();
    QRegion changed;
    for (int at : {positionColumn_, column})
        if (at >= 0) changed += QRect(in.left() + at, in.top(), kPositionLineWidth, in.height());
    positionColumn_ = column;
    update(changed);
}

// A line of labels over room for the lines.
QSize ProgramPlot::sizeHint() const { return {320, 5 * fontMetrics().height()}; }
QSize ProgramPlot::minimumSizeHint() const { return {120, 4 * fontMetrics().height()}; }

QRect ProgramPlot::inside() const { return rect().adjusted(1, 1, -1, -1); }

int ProgramPlot::columnAt(double seconds) const {
    if (points_.empty()) return -1;
    const int last = std::max(inside().width() - kPositionLineWidth, 0);
    const double fraction = spanSeconds_ > 0.0 ? std::clamp(seconds / spanSeconds_, 0.0, 1.0) : 0.0;
    return static_cast<int>(std::lround(fraction * last));
}

// A whole number of hertz over the highest beat, never a flat scale.
double ProgramPlot::topHz() const { return std::max(1.0, std::ceil(maxBeatHz_ * 1.05)); }

void ProgramPlot::resizeEvent(QResizeEvent* event) {
    positionColumn_ = columnAt(positionSeconds_);
    QWidget::resizeEvent(event);
}

// New colours or a new font: the lines are drawn again.
void ProgramPlot::changeEvent(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::PaletteChange || type == QEvent::FontChange || type == QEvent::StyleChange) drawn_ = QPixmap();
    QWidget::changeEvent(event);
}

// The lines are drawn once a program and size; a moving position copies
// its two columns of them back.
void ProgramPlot::paintEvent(QPaintEvent* event) {
    const qreal ratio = devicePixelRatioF();
    if (drawn_.isNull() || drawn_.size() != size() * ratio || drawn_.devicePixelRatio() != ratio) {
        drawn_ = QPixmap(size() * ratio);
        drawn_.setDevicePixelRatio(ratio);
        QPainter onto(&drawn_);
        paintLines(onto);
    }
    QPainter painter(this);
    for (const QRect& area : event->region())
        painter.drawPixmap(area, drawn_, QRectF(area.topLeft() * ratio, area.size() * ratio));
    if (points_.empty()) return;
    const QRect in = inside();
    painter.fillRect(QRect(in.left() + positionColumn_, in.top(), kPositionLineWidth, in.height()),
                     palette().color(QPalette::WindowText));
}

void ProgramPlot::paintLines(QPainter& painter) const {
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (points_.empty()) return;
    paintLabels(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int v = 0; v < program::kVoiceCount; ++v) paintVoice(painter, v);
}

// The scale's top at the left, the voices' colours at the right.
void ProgramPlot::paintLabels(QPainter& painter) const {
    const QRect text = inside().adjusted(3, 1, -3, -1);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, hertzText(topHz()));
    int right = text.right();
    for (int v = program::kVoiceCount - 1; v >= 0; --v) {
        const QString name = kVoiceNames[v];
        painter.setPen(kVoiceColours[v]);
        painter.drawText(QRect(text.left(), text.top(), right - text.left(), text.height()),
                         Qt::AlignRight | Qt::AlignTop, name);
        right -= fontMetrics().horizontalAdvance(name + "  ");
    }
}

// One line a stretch where the voice sounds.
void ProgramPlot::paintVoice(QPainter& painter, int voice) const {
    const QRectF in = QRectF(inside()).adjusted(1, fontMetrics().height() + 1, -1, -2);  // below the labels
    const double top = topHz();
    const auto x = [&](double seconds) { return in.left() + (spanSeconds_ > 0 ? seconds / spanSeconds_ : 0) * in.width(); };
    const auto y = [&](double hz) { return in.bottom() - hz / top * in.height(); };
    QPainterPath path;
    bool drawing = false;
    for (const program::BeatPoint& p : points_) {
        if (!p.beatHz[voice]) {
            drawing = false;
            continue;
        }
        const QPointF at(x(p.seconds), y(*p.beatHz[voice]));
        if (drawing)
            path.lineTo(at);
        else
            path.moveTo(at);
        drawing = true;
    }
    painter.setPen(QPen(kVoiceColours[voice], 2));
    painter.drawPath(path);
}
