#pragma once
// A plot of a program that reads at a glance: each voice's beat over time on
// the bands (delta to gamma) shaded behind, its strength by its level, only
// where it sounds; a lane for each noise and other sound without a beat; the
// sets along the time axis with minute marks; a legend of what sounds; and a
// line where the program stands. A click, or the arrow, page, Home and End
// keys while it has focus, ask to move there (seekRequested); the Space bar
// asks to pause or play (playPauseRequested); a screen reader finds a slider
// whose value is the position in seconds and whose maximum is the end.
//
// For an editor, the plot shows points it can move (a voice at a step): then
// Left and Right choose one, Up and Down (Page Up and Down: ten times) nudge
// it, and a press on one drags it; a screen reader hears the chosen point's
// time and value. Shift with the arrows, and a click beside the points, move
// the position as before.
//
// The program is sampled and the plot drawn into a picture once per program
// and size; the position moves for as long as a program plays, so the plot
// repaints only when the line moves to another column, and then only the two
// columns it leaves and enters.

#include "program/PlotModel.h"
#include "program/Program.h"

#include <QPixmap>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

class ProgramPlot final : public QWidget {
    Q_OBJECT

public:
    explicit ProgramPlot(QWidget* parent = nullptr);

    // Copied, so the caller's program may go. nullptr empties the plot.
    void showProgram(const program::Program* shown);
    // Where the program stands; nothing is asked.
    void showPosition(double seconds);
    // As a person moves it: the line moves there (held within the plot) and
    // seekRequested asks the player to follow.
    void seekTo(double seconds);

    struct EditPoint {
        double seconds = 0.0;
        double beatHz = 0.0;  // where it stands on the beat scale
        QString description;  // "step 2 at 0:02:00, voice 1: beat 10 Hz"
        int group = -1;       // points that are one edit (a block's line at each use): ringed with the chosen one
    };
    // The chosen point stays chosen where it still exists.
    void setEditPoints(std::vector<EditPoint> points);
    const std::vector<EditPoint>& editPoints() const { return points_; }
    int chosenPoint() const { return chosenPoint_; }  // -1: none
    void choosePoint(int index);
    // "Step at 0:02:00, set alpha, voice 2: beat 10 Hz, … (point 3 of 8). ",
    // before the position's description; empty with no point chosen.
    QString chosenPointDescription() const;
    QPointF pointAt(int index) const;
    // What a height on the plot stands for on the beat scale.
    double beatAtY(double y) const;

    double positionSeconds() const { return positionSeconds_; }
    // The furthest the position may be moved: the program's end, or for one
    // without an end a minute past its last change.
    double endSeconds() const { return model_.spanSeconds; }
    // "0:03:10 of 0:25:00, set theta".
    QString positionDescription() const;
    // "1 binaural 200 Hz, pink noise".
    QString legendText() const;

    // The column of the plot area the position line stands on; -1 with nothing shown.
    int positionColumn() const { return positionColumn_; }
    // Where time runs from left to right: the beats, the lanes and the sets.
    QRect plotArea() const { return layout_.plot; }
    QRect positionLine() const;
    // Minutes between the time axis's marks, as wide as the plot allows.
    int minuteStep() const { return layout_.minuteStep; }
    const program::PlotModel& model() const { return model_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void seekRequested(double seconds);
    void playPauseRequested();
    void pointChosen(int index);
    void pointNudged(int index, int steps);
    // While a point is dragged: the beat under the pointer, and how far it
    // moved up since the press.
    void pointDragged(int index, double beatHz, int pixelsUp);
    void pointDropped(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Layout {
        QRect legend;
        QRect beats;
        std::vector<QRect> lanes;
        QRect sets;
        QRect time;
        QRect plot;
        int minuteStep = 1;
    };

    bool editKey(QKeyEvent* event);
    void announcePoint();
    void rebuild();
    void layOut();
    void render();
    int columnAt(double seconds) const;
    double secondsAtX(int x) const;
    double xAt(double seconds) const;
    double yAt(double hz) const;
    QFont smallFont() const;

    void paintBands(QPainter& painter) const;
    void paintBeatMarks(QPainter& painter) const;
    void paintSets(QPainter& painter) const;
    void paintTimeAxis(QPainter& painter) const;
    void paintTraces(QPainter& painter) const;
    void paintLanes(QPainter& painter) const;
    void paintLegend(QPainter& painter) const;
    int legendRowsFor(int width) const;

    std::optional<program::Program> program_;
    program::PlotModel model_;
    Layout layout_;
    QPixmap picture_;
    double positionSeconds_ = 0.0;
    int positionColumn_ = -1;
    std::vector<EditPoint> points_;
    int chosenPoint_ = -1;
    int draggedPoint_ = -1;
    int pressY_ = 0;
};
