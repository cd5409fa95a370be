/*
 * Shows a program's beats, lanes and sets over time, with a line at the playing position and
 * points that can be dragged. A new program, a resize or a style change goes through rebuild,
 * which lays out the plot, samples the model at the plot's width and renders what stands still
 * into picture_. paintEvent copies the exposed parts of that pixmap and draws the focus frame,
 * position line and points over it. Mouse, keys and screen readers move the position through
 * seekTo, while edits to points go out as signals. model_, layout_ and picture_ must agree, so a
 * change to what they depend on needs a rebuild.
 */
#include "app/window/ProgramPlot.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

using program::BeatKind;
using program::LaneKind;

constexpr int kLineWidth = 2;       // the position line
constexpr int kPad = 4;
constexpr int kTick = 3;
constexpr int kMinimumHeight = 120;
constexpr double kStepSeconds = 10.0;  // Left and Right
constexpr double kPointRadius = 4.0;
constexpr double kChosenPointRadius = 6.0;
constexpr double kGrabPixels = 8.0;  // how near a press must be to take a point
constexpr double kLegendLineWidth = 2.5;
// Traces on the same beat lie side by side, this far apart at most.
constexpr double kTraceSpacing = 2.5;
constexpr double kTraceSpread = 12.0;
constexpr int kLevelSteps = 12;  // a trace's alpha, in steps, so one path draws a run of them

// Voice one blue and two orange as in the window's controls; then colours
// apart from them and from each other, darker for the second eight.
QColor positionColour(std::size_t position) {
    static const std::array<QColor, 8> kColours = {QColor(0x30, 0x70, 0xc0), QColor(0xe0, 0x80, 0x20),
                                                   QColor(0x20, 0xa0, 0x70), QColor(0xc0, 0x40, 0x8a),
                                                   QColor(0x4c, 0xa8, 0xe0), QColor(0xc8, 0x50, 0x10),
                                                   QColor(0x7a, 0x5c, 0xc8), QColor(0x80, 0x80, 0x20)};
    // Position 9 takes entry 1, darkened. From 16 on the darker eight repeat, as the index wraps
    // but the darkening is applied once.
    const QColor colour = kColours[position % kColours.size()];
    return position < kColours.size() ? colour : colour.darker(150);
}

Qt::PenStyle dashOf(BeatKind kind) {
    switch (kind) {
    case BeatKind::binaural: return Qt::SolidLine;
    case BeatKind::isochronic: return Qt::DashLine;
    case BeatKind::soundscapePulse: return Qt::DotLine;
    case BeatKind::soundscapeBeat: return Qt::DashDotLine;
    }
    // The switch has no default, so a compiler can warn when a kind is added to the enum and not
    // given a dash here.
    return Qt::SolidLine;
}

QColor bandColour(beats::Band band) {
    switch (band) {
    case beats::Band::delta: return {0x6a, 0x5a, 0xcd};
    case beats::Band::theta: return {0x3b, 0x8f, 0xd9};
    case beats::Band::alpha: return {0x2e, 0xa8, 0x6a};
    case beats::Band::beta: return {0xe3, 0xa2, 0x1a};
    case beats::Band::gamma: return {0xd9, 0x53, 0x4f};
    case beats::Band::none: break;
    }
    return Qt::gray;
}

QColor laneColour(LaneKind kind) {
    switch (kind) {
    case LaneKind::whiteNoise:
    case LaneKind::spinningWhite: return {0x9a, 0x9a, 0x9a};
    case LaneKind::pinkNoise:
    case LaneKind::spinningPink: return {0xe0, 0x6a, 0x9a};
    case LaneKind::brownNoise:
    case LaneKind::spinningBrown: return {0x8b, 0x5a, 0x2b};
    case LaneKind::bell: return {0xc9, 0xa2, 0x27};
    case LaneKind::soundscape: return {0x2a, 0x9d, 0x8f};
    case LaneKind::plainTone: return {0x6a, 0x7f, 0xa0};
    }
    return Qt::gray;
}

bool spins(LaneKind kind) {
    return kind == LaneKind::spinningPink || kind == LaneKind::spinningBrown || kind == LaneKind::spinningWhite;
}

// A lane's short name, for the margin beside it.
QString laneLabel(LaneKind kind) {
    switch (kind) {
    case LaneKind::whiteNoise: return "white";
    case LaneKind::pinkNoise: return "pink";
    case LaneKind::brownNoise: return "brown";
    case LaneKind::spinningPink:
    case LaneKind::spinningBrown:
    case LaneKind::spinningWhite: return "spin";
    case LaneKind::bell: return "bell";
    case LaneKind::soundscape: return "mix";
    case LaneKind::plainTone: return "tone";
    }
    return {};
}

// Faint when quiet, never invisible while it sounds.
int alphaOf(double level) { return static_cast<int>(std::lround(255 * (0.2 + 0.8 * level))); }
// For levels from 0 to 1 this runs from 1 to 2.5 pixels.
double traceWidthOf(double level) { return 1.0 + 1.5 * level; }
int levelStep(double level) { return level > 0.0 ? 1 + static_cast<int>(std::lround(level * (kLevelSteps - 1))) : 0; }

QString hertzMark(double hz, bool withUnit) {
    const QString number = QString::number(hz, 'g', 3);
    return withUnit ? number + " Hz" : number;
}

// The amount is the share of the first colour, from 0 to 1, and the result is opaque. Black over
// white at 0.16 gives 255 * 0.84, rounded to 214.
QColor mixed(const QColor& over, const QColor& under, double amount) {
    const auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a * amount + b * (1 - amount))); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

// A slider to a screen reader: the position in seconds, from 0 to the end;
// setting it moves the position as a click does.
class AccessiblePlot final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessiblePlot(ProgramPlot* plot) : QAccessibleWidget(plot, QAccessible::Slider) {}

    // Qt asks here for the value interface. The result is a bare void pointer, so the cast to that
    // base must come first: with two bases, its address may differ from that of this object.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return QString::fromStdString(program::clockText(plot().positionSeconds()));
        // The point's text ends in a full stop and a space, or is empty, so the two can be joined
        // as they are.
        if (kind == QAccessible::Description) return plot().chosenPointDescription() + plot().positionDescription();
        if (kind == QAccessible::Help) return plot().legendText();
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return plot().positionSeconds(); }
    void setCurrentValue(const QVariant& value) override {
        bool ok = false;
        const double wanted = value.toDouble(&ok);
        // A value that does not convert to a number is dropped here; one out of range is left to
        // seekTo, which clamps it.
        if (ok) plot().seekTo(wanted);
    }
    // showPosition does not limit the position at the upper end, so the maximum grows with it and
    // the value never lies above its own maximum.
    QVariant maximumValue() const override { return std::max(plot().endSeconds(), plot().positionSeconds()); }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return kStepSeconds; }

private:
    // The cast holds because the constructor takes nothing but a ProgramPlot.
    ProgramPlot& plot() const { return *static_cast<ProgramPlot*>(widget()); }
};

// Qt offers each new object to its factories by class name; null tells it to go on looking. Qt
// takes ownership of the interface returned.
QAccessibleInterface* accountOfPlot(const QString& className, QObject* object) {
    if (className != QLatin1String("ProgramPlot")) return nullptr;
    auto* plot = qobject_cast<ProgramPlot*>(object);
    return plot ? new AccessiblePlot(plot) : nullptr;
}

// Qt blends a paint of 96 device rows or more on its thread pool. For the
// two columns the moving line repaints, waking the pool costs far more than
// the blend, so the picture and the line go down in strips of fewer rows.
template <typename Paint>
void inStrips(const QRect& area, qreal devicePixelRatio, Paint&& paint) {
    // The limit counts device rows, the strips logical ones: at a ratio of 2 a strip has 32 rows,
    // which are 64 on the device. At least 1 keeps the loop moving at very large ratios.
    const int rows = std::max(1, static_cast<int>(64 / devicePixelRatio));
    // bottom() is the last row inside the rectangle, hence the <= and the + 1. At a ratio of 1,
    // 100 rows go down as 64 and 36.
    for (int top = area.top(); top <= area.bottom(); top += rows)
        paint(QRect(area.left(), top, area.width(), std::min(rows, area.bottom() - top + 1)));
}

}  // namespace

ProgramPlot::ProgramPlot(QWidget* parent) : QWidget(parent) {
    QAccessible::installFactory(accountOfPlot);  // once: Qt keeps each factory once
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    // The picture, drawn at every resize, covers it: the moving position
    // line repaints its columns of the plot alone, neither the group box
    // behind it nor a background the picture then covers.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Program position"));
    setToolTip(QStringLiteral("The program's beats over time. Click, or use the arrow, Page Up/Down, Home and End "
                              "keys, to move where it plays; the Space bar pauses and plays."));
    // Sets up layout_ and picture_ before the first paint; with no program yet, the model is an
    // empty one.
    rebuild();
}

// Keeps its own copy of the program, so the caller's need not outlive the call; null clears the
// plot. The position goes back to 0 before rebuild, which works out the line's column from it. No
// seekRequested is emitted.
void ProgramPlot::showProgram(const program::Program* shown) {
    if (shown)
        program_.emplace(*shown);
    else
        program_.reset();
    positionSeconds_ = 0.0;
    rebuild();
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, positionSeconds_);
        QAccessible::updateAccessibility(&changed);
    }
}

// Moves the line without emitting a signal, unlike seekTo. Nothing is repainted until the line
// reaches another pixel column: with an hour across 900 columns, that is about once in 4 seconds.
void ProgramPlot::showPosition(double seconds) {
    positionSeconds_ = seconds > 0.0 ? seconds : 0.0;  // NaN too
    const int column = columnAt(positionSeconds_);
    if (column == positionColumn_) return;
    // positionLine reads positionColumn_, so the old place must be taken before the column changes
    // and the new one after. Otherwise the old line would stay on the screen.
    QRegion changed(positionLine());
    positionColumn_ = column;
    changed += positionLine();
    update(changed);
}

void ProgramPlot::seekTo(double seconds) {
    // NaN has to be turned away here, since std::clamp would let it through.
    if (model_.empty() || std::isnan(seconds)) return;
    const double to = std::clamp(seconds, 0.0, endSeconds());
    // The line moves before the signal goes out, so a listener that asks for the position already
    // gets the new one.
    showPosition(to);
    emit seekRequested(to);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, to);
        QAccessible::updateAccessibility(&changed);
    }
}

void ProgramPlot::setEditPoints(std::vector<EditPoint> points) {
    points_ = std::move(points);
    // The choice is kept by index, not by what the point was. If the list got shorter it falls to
    // the last point, and with an empty list to -1, which means none.
    chosenPoint_ = std::min(chosenPoint_, static_cast<int>(points_.size()) - 1);
    update();
    // The point's description may have changed even when its index has not.
    if (chosenPoint_ >= 0) announcePoint();
}

void ProgramPlot::choosePoint(int index) {
    if (index < 0 || index >= static_cast<int>(points_.size())) return;
    // Choosing the same point again is announced to a screen reader but emits nothing. As
    // chosenPoint_ is set before the signal, a listener that calls back with the same index does
    // not start a loop.
    const bool changed = index != chosenPoint_;
    chosenPoint_ = index;
    update();
    announcePoint();
    if (changed) emit pointChosen(index);
}

QString ProgramPlot::chosenPointDescription() const {
    if (chosenPoint_ < 0) return {};
    return QStringLiteral("%1 (point %2 of %3). ")
        .arg(points_[static_cast<std::size_t>(chosenPoint_)].description)
        .arg(chosenPoint_ + 1)
        .arg(points_.size());
}

// Tells a screen reader to fetch the description again; AccessiblePlot::text puts the chosen
// point's text at its start.
void ProgramPlot::announcePoint() {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent description(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
}

// The index must be in range. Painting and the search for a pressed point both use this, so a
// point is grabbed where it is seen.
QPointF ProgramPlot::pointAt(int index) const {
    const EditPoint& point = points_[static_cast<std::size_t>(index)];
    return {xAt(point.seconds), yAt(point.beatHz)};
}

// Turns a height in the widget into hertz, with f at 0 on the lower edge of the beats area and 1
// on the upper. Heights outside are clamped, so a drag beyond the area stays at the end of the
// scale.
double ProgramPlot::beatAtY(double y) const {
    const QRect& beats = layout_.beats;
    const double f = std::clamp((beats.bottom() + 1 - y) / std::max(beats.height(), 1), 0.0, 1.0);
    const program::BeatAxis& axis = model_.axis;
    if (axis.scale == program::BeatScale::linear) return axis.lowHz + f * (axis.highHz - axis.lowHz);
    // Equal distances are equal ratios here, which needs a lowHz above 0. From 1 to 64 Hz, the
    // middle gives 64 to the power 0.5, or 8 Hz.
    return axis.lowHz * std::pow(axis.highHz / axis.lowHz, f);
}

QString ProgramPlot::positionDescription() const {
    if (model_.empty()) return {};
    return QString::fromStdString(model_.describePosition(positionSeconds_));
}

QString ProgramPlot::legendText() const {
    QStringList names;
    for (const std::string& name : model_.legend()) names << QString::fromStdString(name);
    return names.join(", ");
}

QRect ProgramPlot::positionLine() const {
    // Without a program there is no column. The empty rectangle adds nothing to the region that
    // showPosition repaints.
    if (positionColumn_ < 0) return {};
    const QRect& plot = layout_.plot;
    return QRect(plot.left() + positionColumn_, plot.top(), kLineWidth, plot.height());
}

QSize ProgramPlot::sizeHint() const { return {360, std::max(kMinimumHeight, 13 * fontMetrics().height())}; }
QSize ProgramPlot::minimumSizeHint() const { return {160, kMinimumHeight}; }

QFont ProgramPlot::smallFont() const {
    QFont small = font();
    // A font sized in pixels reports a point size of -1 and is left as it is.
    if (small.pointSizeF() > 0) small.setPointSizeF(small.pointSizeF() * 0.9);
    return small;
}

// Gives the line's left column within the plot, or -1 without a program. The last column leaves
// room for the line's full width: with a plot 602 wide, 300 s of 600 s falls on column 300 of 0 to
// 600.
int ProgramPlot::columnAt(double seconds) const {
    if (model_.empty()) return -1;
    const int last = std::max(layout_.plot.width() - kLineWidth, 0);
    const double span = model_.spanSeconds;
    const double fraction = span > 0.0 ? std::clamp(seconds / span, 0.0, 1.0) : 0.0;
    return static_cast<int>(std::lround(fraction * last));
}

// The line's middle stands on the time it marks.
double ProgramPlot::xAt(double seconds) const {
    // The same scale as columnAt, but neither rounded nor clamped, so a time past the span lands
    // beyond the plot.
    const double width = std::max(layout_.plot.width() - kLineWidth, 0);
    const double fraction = model_.spanSeconds > 0.0 ? seconds / model_.spanSeconds : 0.0;
    return layout_.plot.left() + kLineWidth / 2.0 + fraction * width;
}

// The way back from xAt, clamped to the span. With the plot at 40 and 602 wide, x = 341 gives (341
// - 40 - 1) / 600, half the span.
double ProgramPlot::secondsAtX(int x) const {
    const double width = std::max(layout_.plot.width() - kLineWidth, 1);
    const double fraction = (x - layout_.plot.left() - kLineWidth / 2.0) / width;
    return std::clamp(fraction, 0.0, 1.0) * model_.spanSeconds;
}

double ProgramPlot::yAt(double hz) const {
    const QRect& beats = layout_.beats;
    // y grows downwards, so the fraction is taken off the lower edge; a fraction of 1 lands on
    // beats.top().
    return beats.bottom() + 1 - model_.axis.fraction(hz) * beats.height();
}

// Sampled once a pixel of the plot's width. That width depends on the scale's
// labels and the legend's rows, which depend on what is sampled: laid out by
// what was shown, then by the new sampling, which is taken again only when
// that moved the plot's edges.
void ProgramPlot::rebuild() {
    const auto sampled = [&] {
        // Before the first layout the plot may have no width yet, so at least 2 samples are asked
        // for.
        return program_ ? program::plotModel(*program_, static_cast<std::size_t>(std::max(layout_.plot.width(), 2)))
                        : program::PlotModel{};
    };
    layOut();
    model_ = sampled();
    const int width = layout_.plot.width();
    layOut();
    // One more sampling at most and no loop, so labels that keep shifting the width cannot hold
    // the rebuild up.
    if (program_ && layout_.plot.width() != width) model_ = sampled();
    // Needs the final width and model. render comes last because it draws from both.
    positionColumn_ = columnAt(positionSeconds_);
    render();
}

// Flows the names as paintLegend does, so the widths and gaps here must stay the same as there: 20
// pixels for the sample and its gap, then the name, then 12 before the next entry.
int ProgramPlot::legendRowsFor(int width) const {
    const QFontMetrics metrics(smallFont());
    int rows = 1, x = 0;
    for (const std::string& name : model_.legend()) {
        const int entry = 20 + metrics.horizontalAdvance(QString::fromStdString(name)) + 12;
        // The gap after an entry need not fit in the row, so it is taken off again. An entry wider
        // than the row still gets one, as x is 0 there.
        if (x > 0 && x + entry - 12 > width) {
            ++rows;
            x = 0;
        }
        x += entry;
    }
    // A row more for each 80 px over the least height, up to three.
    const int allowed = std::clamp(1 + (height() - kMinimumHeight) / 80, 1, 3);
    // The count starts at 1, so an empty legend needs its own case to take no room.
    return model_.legend().empty() ? 0 : std::min(rows, allowed);
}

// Works from the outside in: the margins are measured from the labels, the legend goes to the top,
// the time axis and the sets' row to the bottom, the lanes above those, and the beats get what is
// left. It reads model_, so it must run again when the model changes.
void ProgramPlot::layOut() {
    const QFontMetrics metrics(smallFont());
    const int line = metrics.height();
    const QRect inside = rect().adjusted(kPad, kPad, -kPad, -kPad);
    int margin = 0;
    for (std::size_t i = 0; i < model_.axis.marksHz.size(); ++i)
        margin = std::max(margin, metrics.horizontalAdvance(hertzMark(model_.axis.marksHz[i], i + 1 == model_.axis.marksHz.size())));
    for (const program::Lane& lane : model_.lanes) margin = std::max(margin, metrics.horizontalAdvance(laneLabel(lane.kind)));
    const int left = inside.left() + margin + 6;
    // The bands' names to the right of the plot, clear of its lines.
    int names = 0;
    for (const program::BandStripe& stripe : model_.bands)
        names = std::max(names, metrics.horizontalAdvance(beats::bandName(stripe.band)));
    const int right = inside.right() - (names > 0 ? names + 6 : 0);

    Layout layout;
    const int legendRows = legendRowsFor(inside.width());
    layout.legend = QRect(inside.left(), inside.top(), inside.width(), legendRows * line);
    layout.time = QRect(left, inside.bottom() - line - kTick + 1, right - left + 1, line + kTick);
    layout.sets = QRect(left, layout.time.top() - line, layout.time.width(), line);
    // The half line leaves room for the top mark's label, which is centred on the upper edge of
    // the beats area.
    const int top = layout.legend.bottom() + 1 + (legendRows > 0 ? 4 : 0) + line / 2;
    const int lanes = static_cast<int>(model_.lanes.size());
    // Lanes tall enough for their names, unless the beats would get too little.
    int laneHeight = line - 2;
    // With text 15 pixels high a lane takes 13 and a gap of 2. If that leaves the beats under 45
    // pixels, lanes shrink to 7, and paintLanes then leaves out their names.
    if (layout.sets.top() - top - lanes * (laneHeight + 2) < 3 * line) laneHeight = std::max(5, line / 2);
    int bottom = layout.sets.top() - 2;
    // Stacked from the lowest up but inserted at the front, so that layout.lanes[i] belongs to
    // model_.lanes[i], as paintLanes expects.
    for (int i = lanes - 1; i >= 0; --i) {
        layout.lanes.insert(layout.lanes.begin(), QRect(left, bottom - laneHeight + 1, layout.time.width(), laneHeight));
        bottom -= laneHeight + 2;
    }
    // The floor of 8 pixels keeps a height for yAt to scale by, even in a very low widget.
    layout.beats = QRect(left, top, layout.time.width(), std::max(bottom - top - 1, 8));
    // The plot spans the beats, the lanes and the sets' row, so the position line crosses them
    // all.
    layout.plot = QRect(left, top, layout.time.width(), layout.sets.bottom() - top + 1);
    // The mark at the end of the span is taken as the widest label, with 12 pixels added to keep
    // neighbours apart.
    const QString widest = QString::fromStdString(program::clockMark(model_.spanSeconds));
    layout.minuteStep = program::minuteStep(model_.spanSeconds, layout.plot.width(), metrics.horizontalAdvance(widest) + 12);
    layout_ = layout;
}

void ProgramPlot::resizeEvent(QResizeEvent* event) {
    rebuild();
    QWidget::resizeEvent(event);
}

void ProgramPlot::changeEvent(QEvent* event) {
    // Colours and text are fixed in picture_ when it is rendered, and the font also sets the
    // margins, so a repaint alone would show the old look.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
        rebuild();
        update();
    }
    QWidget::changeEvent(event);
}

void ProgramPlot::render() {
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels. With its ratio set before the painter opens, the paint
    // methods work in the widget's logical coordinates and still draw at full sharpness.
    picture_ = QPixmap(size() * ratio);
    picture_.setDevicePixelRatio(ratio);
    // The whole pixmap must be filled: the widget is marked opaque, so Qt clears nothing behind
    // it.
    picture_.fill(palette().color(QPalette::Base));
    QPainter painter(&picture_);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (model_.empty()) return;
    painter.setFont(smallFont());
    // Later calls paint over earlier ones: the bands' tints go down first, and the traces come
    // after the set boundaries so that they stay on top.
    paintBands(painter);
    paintBeatMarks(painter);
    paintLanes(painter);
    paintSets(painter);
    paintTimeAxis(painter);
    paintTraces(painter);
    paintLegend(painter);
}

void ProgramPlot::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const qreal ratio = picture_.devicePixelRatio();
    for (const QRect& part : event->region())
        inStrips(part, ratio, [&](const QRect& strip) {
            // The source is in the pixmap's device pixels, the target in logical ones. At a ratio
            // of 2, a strip at x = 10 and 2 wide reads 4 pixels from x = 20.
            const QRectF source(strip.x() * ratio, strip.y() * ratio, strip.width() * ratio, strip.height() * ratio);
            painter.drawPixmap(strip.topLeft(), picture_, source);
        });
    // The frame is drawn here and not in the picture, so a change of focus needs a repaint but no
    // rebuild.
    if (hasFocus()) {
        QPen focus(palette().color(QPalette::Highlight), 2);
        painter.setPen(focus);
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
    const QColor line = palette().color(QPalette::WindowText);
    if (positionColumn_ >= 0)
        inStrips(positionLine(), ratio, [&](const QRect& strip) { painter.fillRect(strip, line); });
    painter.setRenderHint(QPainter::Antialiasing);
    // A negative group means none, so such points are never ringed together. The others in the
    // chosen point's group get a ring of radius 8 around their own 4.
    const int chosenGroup = chosenPoint_ >= 0 ? points_[static_cast<std::size_t>(chosenPoint_)].group : -1;
    for (int i = 0; i < static_cast<int>(points_.size()); ++i) {
        const bool chosen = i == chosenPoint_;
        if (!chosen && chosenGroup >= 0 && points_[static_cast<std::size_t>(i)].group == chosenGroup) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(pointAt(i), kChosenPointRadius + 2, kChosenPointRadius + 2);
        }
        painter.setPen(QPen(palette().color(QPalette::WindowText), chosen ? 2 : 1));
        painter.setBrush(chosen ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base));
        const double radius = chosen ? kChosenPointRadius : kPointRadius;
        painter.drawEllipse(pointAt(i), radius, radius);
    }
}

// Each band a pale tint of its colour, its name to the right where it fits.
void ProgramPlot::paintBands(QPainter& painter) const {
    const QColor base = palette().color(QPalette::Base);
    const QFontMetrics metrics(painter.font());
    for (const program::BandStripe& stripe : model_.bands) {
        // The band's upper limit gives the smaller y. Both edges are rounded in the same way, so
        // bands that share a limit meet without a gap or an overlap.
        const int top = static_cast<int>(std::lround(yAt(stripe.toHz)));
        const int bottom = static_cast<int>(std::lround(yAt(stripe.fromHz)));
        const QRect band(layout_.beats.left(), top, layout_.beats.width(), bottom - top);
        painter.fillRect(band, mixed(bandColour(stripe.band), base, 0.16));
        if (band.height() >= metrics.height() - 4) {
            const QRect name(band.right() + 4, band.top(), width() - kPad - band.right() - 4, band.height());
            painter.setPen(mixed(bandColour(stripe.band), palette().color(QPalette::Text), 0.7));
            painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, beats::bandName(stripe.band));
        }
    }
}

// The scale's marks at the left, the top one with its unit.
void ProgramPlot::paintBeatMarks(QPainter& painter) const {
    const QFontMetrics metrics(painter.font());
    const auto& marks = model_.axis.marksHz;
    // The marks are walked from the lowest up. Starting one text height below the area lets the
    // first label through.
    int lastTop = layout_.beats.bottom() + metrics.height();
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const int y = static_cast<int>(std::lround(yAt(marks[i])));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(layout_.beats.left() - kTick, y, layout_.beats.left() - 1, y);
        const int textTop = std::clamp(y - metrics.height() / 2, 0, height() - metrics.height());
        // The tick is already drawn, so only the text is left out. The top mark is exempt because
        // it carries the unit.
        if (textTop + metrics.height() > lastTop && i + 1 != marks.size()) continue;  // would overlap the one below
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(QRect(kPad, textTop, layout_.beats.left() - kTick - 2 - kPad, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, hertzMark(marks[i], i + 1 == marks.size()));
        lastTop = textTop;
    }
}

// Each set's name in its stretch where it fits, a faint line where one begins.
void ProgramPlot::paintSets(QPainter& painter) const {
    const QFontMetrics metrics(painter.font());
    const QRect& row = layout_.sets;
    for (const program::SetSpan& set : model_.sets) {
        const int from = static_cast<int>(std::lround(xAt(set.fromSeconds)));
        const int to = static_cast<int>(std::lround(xAt(set.toSeconds)));
        if (set.fromSeconds > 0.0) {
            QPen boundary(palette().color(QPalette::Mid), 1, Qt::DashLine);
            painter.setPen(boundary);
            painter.drawLine(from, layout_.beats.top(), from, row.bottom());
        }
        const QString name = QString::fromStdString(set.name);
        // The boundary above is drawn whether or not the name fits; a name needs 6 pixels to
        // spare.
        if (metrics.horizontalAdvance(name) + 6 > to - from) continue;
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(from, row.top(), to - from, row.height()), Qt::AlignCenter, name);
    }
}

// A tick at each mark; labels centred on them, the ends kept inside.
void ProgramPlot::paintTimeAxis(QPainter& painter) const {
    const QFontMetrics metrics(painter.font());
    const QRect& axis = layout_.time;
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(layout_.plot.left(), axis.top(), layout_.plot.right(), axis.top());
    int lastRight = -1;
    for (const program::TimeMark& mark : program::timeMarks(model_.spanSeconds, layout_.minuteStep)) {
        const int x = static_cast<int>(std::lround(xAt(mark.seconds)));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(x, axis.top(), x, axis.top() + kTick);
        const QString label = QString::fromStdString(mark.label);
        const int width = metrics.horizontalAdvance(label);
        // At the start a label 24 wide on x = 41 would begin at 29, so it is pushed in to the
        // axis's left edge.
        const int left = std::clamp(x - width / 2, axis.left(), axis.right() + 1 - width);
        // The tick stays; the label is dropped when it would come within 4 pixels of the last one
        // drawn.
        if (left <= lastRight + 4) continue;
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(QRect(left, axis.top() + kTick, width, metrics.height()), Qt::AlignCenter, label);
        lastRight = left + width;
    }
}

// A line a run of samples that sound at one step of level; traces side by
// side a little apart, so two on one beat both show.
void ProgramPlot::paintTraces(QPainter& painter) const {
    // The clip and antialiasing set here must not reach the legend, which is painted next with the
    // same painter.
    painter.save();
    painter.setClipRect(layout_.beats.adjusted(0, -2, 0, 2));
    painter.setRenderHint(QPainter::Antialiasing);
    const int count = static_cast<int>(model_.traces.size());
    // Five traces could be 3 pixels apart and are held to 2.5; nine get 12 / 8 = 1.5, so the group
    // stays within 12 pixels. A single trace avoids the division by zero.
    const double spacing = count > 1 ? std::min(kTraceSpacing, kTraceSpread / (count - 1)) : 0.0;
    for (int t = 0; t < count; ++t) {
        const program::BeatTrace& trace = model_.traces[static_cast<std::size_t>(t)];
        // Centred on the true beat: three traces are moved by -2.5, 0 and 2.5 pixels.
        const double offset = (t - (count - 1) / 2.0) * spacing;
        const QColor colour = positionColour(trace.position);
        const auto& points = trace.points;
        const auto pointAt = [&](std::size_t i) {
            // Samples are matched by index, so a trace may not have more points than
            // model_.sampleSeconds.
            return QPointF(xAt(model_.sampleSeconds[i]), yAt(points[i].beatHz) - offset);
        };
        std::size_t i = 0;
        while (i < points.size()) {
            const int step = levelStep(points[i].level);
            if (step == 0) {
                ++i;
                continue;
            }
            QPainterPath path(pointAt(i));
            std::size_t j = i + 1;
            for (; j < points.size() && levelStep(points[j].level) == step; ++j) path.lineTo(pointAt(j));
            // The run reaches the first sample of the next one, or a gap would show at each change
            // of level. Before silence it stops at its own last sample.
            if (j < points.size() && points[j].level > 0.0) path.lineTo(pointAt(j));  // joins the next run
            // A path holding only its starting point draws nothing, so a lone sample gets a dash
            // one pixel long.
            if (path.elementCount() == 1) path.lineTo(pointAt(i) + QPointF(1, 0));
            // Turns the step back into a level, 0 for step 1 and 1 for step 12, so the whole run
            // has one alpha and one width.
            const double level = (step - 1) / double(kLevelSteps - 1);
            QColor stroke = colour;
            stroke.setAlpha(alphaOf(level));
            // Flat caps end exactly at the shared point. Longer caps would overlap the next run
            // and show as darker spots, since the strokes are translucent.
            painter.setPen(QPen(stroke, traceWidthOf(level), dashOf(trace.kind), Qt::FlatCap, Qt::RoundJoin));
            painter.drawPath(path);
            i = j;
        }
    }
    painter.restore();
}

// Each lane a faint strip, solid where it sounds by its level; its name at the left.
void ProgramPlot::paintLanes(QPainter& painter) const {
    const QFontMetrics metrics(painter.font());
    const QColor base = palette().color(QPalette::Base);
    for (std::size_t l = 0; l < model_.lanes.size(); ++l) {
        const program::Lane& lane = model_.lanes[l];
        const QRect& strip = layout_.lanes[l];
        const QColor colour = laneColour(lane.kind);
        painter.fillRect(strip, mixed(colour, base, 0.1));
        const std::size_t n = lane.levels.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (!(lane.levels[i] > 0.0)) continue;
            const int from = static_cast<int>(std::floor(xAt(model_.sampleSeconds[i])));
            std::size_t j = i + 1;
            while (j < n && lane.levels[j] == lane.levels[i]) ++j;
            // A run ends where the next level begins; the last one is drawn to the strip's edge.
            const int to = j < n ? static_cast<int>(std::floor(xAt(model_.sampleSeconds[j]))) : strip.right() + 1;
            QColor fill = colour;
            fill.setAlpha(alphaOf(lane.levels[i]));
            // A bell is a mark 2 pixels wide at its start, however long its run. Other runs get at
            // least 1 pixel, so a short one is not lost.
            const int width = lane.kind == LaneKind::bell ? 2 : std::max(to - from, 1);
            painter.fillRect(QRect(from, strip.top(), width, strip.height()), fill);
            // Spinning noise shares its colour with the plain kind, and the hatching in the
            // background colour tells them apart.
            if (spins(lane.kind))
                painter.fillRect(QRect(from, strip.top(), width, strip.height()), QBrush(base, Qt::BDiagPattern));
            // The loop adds one, which brings it to the start of the next run.
            i = j - 1;
        }
        if (strip.height() >= metrics.height() - 4) {
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(QRect(kPad, strip.top(), strip.left() - kPad - 4, strip.height()),
                             Qt::AlignRight | Qt::AlignVCenter, laneLabel(lane.kind));
        }
    }
}

// A sample of each line or lane and its name, flowed over the rows; when
// they do not all fit, the last row ends with how many more there are.
void ProgramPlot::paintLegend(QPainter& painter) const {
    const QFontMetrics metrics(painter.font());
    const QRect& area = layout_.legend;
    // The place and width are filled in by the flow below; lane chooses a solid bar instead of a
    // dashed line as the sample.
    struct Entry {
        QString name;
        QColor colour;
        Qt::PenStyle dash;
        bool lane;
        QPoint at;
        int width;
    };
    std::vector<Entry> entries;
    for (const program::BeatTrace& trace : model_.traces)
        entries.push_back({QString::fromStdString(trace.name), positionColour(trace.position), dashOf(trace.kind), false, {}, 0});
    for (const program::Lane& lane : model_.lanes)
        entries.push_back({QString::fromStdString(lane.name), laneColour(lane.kind), Qt::SolidLine, true, {}, 0});
    const int rows = area.height() / std::max(metrics.height(), 1);
    std::size_t shown = 0;
    // Places entries until one would need a row beyond those layOut allowed. After the loop, shown
    // counts the entries placed.
    for (int x = area.left(), row = 0; shown < entries.size(); ++shown) {
        Entry& entry = entries[shown];
        entry.width = 20 + metrics.horizontalAdvance(entry.name);
        if (x > area.left() && x + entry.width > area.right() + 1) {
            x = area.left();
            ++row;
        }
        if (row >= rows) break;
        entry.at = QPoint(x, area.top() + row * metrics.height());
        x += entry.width + 12;
    }
    const auto moreText = [&] { return QString("+%1 more").arg(entries.size() - shown); };
    // Entries are taken off the end until the closing text fits after the last one. The text is
    // measured anew each time because its count grows: of 7 entries with 5 placed, "+2 more"
    // becomes "+3 more" when one is removed.
    while (shown > 0 && shown < entries.size() &&
           entries[shown - 1].at.x() + entries[shown - 1].width + 12 + metrics.horizontalAdvance(moreText()) > area.right() + 1)
        --shown;

    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t e = 0; e < shown; ++e) {
        const Entry& entry = entries[e];
        const int middle = entry.at.y() + metrics.height() / 2;
        if (entry.lane) {
            painter.fillRect(QRect(entry.at.x(), middle - 4, 16, 8), entry.colour);
        } else {
            painter.setPen(QPen(entry.colour, kLegendLineWidth, entry.dash, Qt::FlatCap));
            painter.drawLine(QPointF(entry.at.x(), middle + 0.5), QPointF(entry.at.x() + 16, middle + 0.5));
        }
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(entry.at.x() + 20, entry.at.y(), entry.width, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, entry.name);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (shown < entries.size()) {
        // With no entry left, the text starts at the legend's own corner.
        const int x = shown > 0 ? entries[shown - 1].at.x() + entries[shown - 1].width + 12 : area.left();
        const int y = shown > 0 ? entries[shown - 1].at.y() : area.top();
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(QRect(x, y, area.right() + 1 - x, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, moreText());
    }
}

// Returns true if the key was used for a point. With Shift held, or without points, it returns
// false and keyPressEvent uses the same keys to move the position.
bool ProgramPlot::editKey(QKeyEvent* event) {
    if (points_.empty() || (event->modifiers() & Qt::ShiftModifier)) return false;
    const int last = static_cast<int>(points_.size()) - 1;
    switch (event->key()) {
    // With nothing chosen the index is -1, so Left and Right both start at the first point.
    case Qt::Key_Left: choosePoint(std::max(chosenPoint_ - 1, 0)); return true;
    case Qt::Key_Right: choosePoint(std::min(chosenPoint_ + 1, last)); return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // A point is chosen first, so the signal below carries a valid index.
        if (chosenPoint_ < 0) choosePoint(0);
        const bool up = event->key() == Qt::Key_Up || event->key() == Qt::Key_PageUp;
        const bool page = event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
        // Up counts as positive, and a page is worth 10 steps. The point is not moved here: the
        // signal's receiver decides, and new places come in through setEditPoints.
        emit pointNudged(chosenPoint_, (up ? 1 : -1) * (page ? 10 : 1));
        return true;
    }
    default: return false;
    }
}

void ProgramPlot::keyPressEvent(QKeyEvent* event) {
    if (model_.empty()) return QWidget::keyPressEvent(event);
    if (editKey(event)) return event->accept();
    // The position may lie past the end, and a step back should start from the end.
    const double at = std::min(positionSeconds_, endSeconds());
    const double markStep = 60.0 * layout_.minuteStep;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: seekTo(at - kStepSeconds); break;
    case Qt::Key_Right:
    case Qt::Key_Up: seekTo(at + kStepSeconds); break;
    // To the next or the last minute mark, as the axis shows them.
    case Qt::Key_PageUp: seekTo((std::floor(at / markStep + 1e-9) + 1) * markStep); break;
    // The 1e-9 absorbs rounding, so a position on a mark counts as being on it. With marks 300 s
    // apart, 750 s goes back to 600 and 600 goes to 300. From 0 the result is -300, which seekTo
    // clamps to 0.
    case Qt::Key_PageDown: seekTo((std::ceil(at / markStep - 1e-9) - 1) * markStep); break;
    case Qt::Key_Home: seekTo(0.0); break;
    case Qt::Key_End: seekTo(endSeconds()); break;
    case Qt::Key_Space: emit playPauseRequested(); break;
    default: return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void ProgramPlot::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || model_.empty()) return QWidget::mousePressEvent(event);
    // Points come before seeking: the first one within reach is chosen and held for a drag, and
    // the position stays where it is.
    for (int i = 0; i < static_cast<int>(points_.size()); ++i) {
        const QPointF apart = pointAt(i) - event->position();
        if (std::hypot(apart.x(), apart.y()) > kGrabPixels) continue;
        choosePoint(i);
        draggedPoint_ = i;
        // Kept as the height from which mouseMoveEvent measures the drag.
        pressY_ = event->position().toPoint().y();
        return event->accept();
    }
    seekTo(secondsAtX(event->position().toPoint().x()));
    event->accept();
}

void ProgramPlot::mouseReleaseEvent(QMouseEvent* event) {
    if (draggedPoint_ < 0) return QWidget::mouseReleaseEvent(event);
    // The drag is ended before the signal goes out, so a listener that comes back into the widget
    // finds no point held.
    const int dropped = std::exchange(draggedPoint_, -1);
    emit pointDropped(dropped);
    event->accept();
}

// A drag moves the position along with it.
void ProgramPlot::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || model_.empty()) return QWidget::mouseMoveEvent(event);
    if (draggedPoint_ >= 0) {
        const double y = event->position().y();
        // Sends both the beat under the pointer and the pixels moved up since the press: from y =
        // 200 to 185 is 15. The point itself waits for setEditPoints.
        emit pointDragged(draggedPoint_, beatAtY(y), pressY_ - static_cast<int>(std::lround(y)));
        return event->accept();
    }
    seekTo(secondsAtX(event->position().toPoint().x()));
    event->accept();
}

// paintEvent draws the focus frame around the whole edge, so gaining or losing focus repaints
// everything.
void ProgramPlot::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void ProgramPlot::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}
