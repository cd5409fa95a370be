#pragma once
// A small plot of a program: each voice's beat in hertz over the whole
// program (for one without an end, up to a minute past its last change),
// gaps where a voice is silent, and a line where the program stands now.
// The position moves every tick for as long as a program plays, so the plot
// repaints only when the line moves to another column, and then only the two
// columns it leaves and enters, from the lines drawn once.

#include "program/Program.h"

#include <QPixmap>
#include <QWidget>

#include <vector>

class QPainter;

class ProgramPlot final : public QWidget {
    Q_OBJECT

public:
    explicit ProgramPlot(QWidget* parent = nullptr);

    // Not kept: what the plot needs is sampled now. nullptr empties it.
    void showProgram(const program::Program* shown);
    void showPosition(double seconds);

    // The column of the inside the position line stands on; -1 with nothing shown.
    int positionColumn() const { return positionColumn_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect inside() const;
    int columnAt(double seconds) const;
    double topHz() const;
    void paintLines(QPainter& painter) const;
    void paintLabels(QPainter& painter) const;
    void paintVoice(QPainter& painter, int voice) const;

    std::vector<program::BeatPoint> points_;
    double spanSeconds_ = 0.0;
    double maxBeatHz_ = 0.0;
    double positionSeconds_ = 0.0;
    int positionColumn_ = -1;
    QPixmap drawn_;  // the plot without its position line; null when it must be drawn again
};
