// The program plot on its own in a window, offscreen: its size in a layout,
// a click and the keys asking to move the position, what a screen reader
// hears and sets, and the little it repaints as the position moves.

#include "app/window/ProgramPlot.h"
#include "program/BuiltInPrograms.h"
#include "program/ProgramParser.h"
#include "tests/app/WindowFixture.h"

#include <QAccessible>
#include <QImage>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <cmath>

namespace {

program::Program builtIn(std::string_view name) {
    for (const program::BuiltInProgram& entry : program::builtInPrograms())
        if (entry.name == name) return *program::parseProgram(entry.text, "x.sbg").program;
    ADD_FAILURE() << "no built-in program " << name;
    return *program::parseProgram("a: -\nNOW a\n", "x.sbg").program;
}

constexpr double kFocusSeconds = 25 * 60.0;

class ProgramPlotTest : public QtApplicationTest {
protected:
    void SetUp() override {
        auto* column = new QVBoxLayout(&window_);
        column->addWidget(before_);
        column->addWidget(plot_);
        const program::Program focus = builtIn("focus");
        plot_->showProgram(&focus);  // copied: the program may go
        window_.resize(480, 300);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    // The x of a time, inside the column the position line stands on for it.
    int xAt(double seconds) const {
        const QRect area = plot_->plotArea();
        return area.left() + 1 + static_cast<int>(std::lround(seconds / kFocusSeconds * (area.width() - 2)));
    }
    // One column's worth of time.
    double columnSeconds() const { return kFocusSeconds / (plot_->plotArea().width() - 2); }

    QWidget window_;
    QPushButton* before_ = new QPushButton("Before");
    ProgramPlot* plot_ = new ProgramPlot;
};

}  // namespace

// Never below 120 px, and it takes the height a window gives it.
TEST_F(ProgramPlotTest, IsAtLeast120PixelsTallAndGrowsWithTheWindow) {
    EXPECT_EQ(plot_->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    window_.resize(480, 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_.height() < 300; }));
    EXPECT_GE(plot_->height(), 120);
    const int small = plot_->height();
    window_.resize(480, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return plot_->height() > small + 300; }));
    EXPECT_GT(plot_->plotArea().height(), plot_->height() / 2) << "the plot itself grows, not only its margins";
}

// A click asks for the time under it; the line moves there at once.
TEST_F(ProgramPlotTest, AClickAsksForTheTimeUnderIt) {
    QSignalSpy asked(plot_, &ProgramPlot::seekRequested);
    for (double fraction : {0.0, 0.25, 0.5, 0.9, 1.0}) {
        SCOPED_TRACE(fraction);
        const double seconds = fraction * kFocusSeconds;
        QTest::mouseClick(plot_, Qt::LeftButton, {}, QPoint(xAt(seconds), plot_->plotArea().center().y()));
        ASSERT_FALSE(asked.isEmpty());
        const double got = asked.takeLast().at(0).toDouble();
        EXPECT_NEAR(got, seconds, columnSeconds());
        EXPECT_EQ(plot_->positionSeconds(), got);
        EXPECT_EQ(plot_->positionLine().left(), xAt(seconds) - 1);
    }
    // Past either end: the end itself.
    QTest::mouseClick(plot_, Qt::LeftButton, {}, QPoint(plot_->width() - 2, plot_->plotArea().center().y()));
    EXPECT_EQ(asked.takeLast().at(0).toDouble(), kFocusSeconds);
    QTest::mouseClick(plot_, Qt::LeftButton, {}, QPoint(1, plot_->plotArea().center().y()));
    EXPECT_EQ(asked.takeLast().at(0).toDouble(), 0.0);
    EXPECT_TRUE(plot_->hasFocus());
}

// Tab reaches it; arrows step ten seconds, the page keys go to the next or
// the last minute mark, Home and End to the ends; never past them.
TEST_F(ProgramPlotTest, KeysStepThePositionWhileItHasFocus) {
    before_->setFocus();
    QTest::keyClick(before_, Qt::Key_Tab);
    ASSERT_TRUE(plot_->hasFocus());
    const double mark = 60.0 * plot_->minuteStep();
    QSignalSpy asked(plot_, &ProgramPlot::seekRequested);
    struct Press {
        Qt::Key key;
        double to;
    };
    const Press presses[] = {
        {Qt::Key_Right, 10},     {Qt::Key_Right, 20},         {Qt::Key_Left, 10},       {Qt::Key_Left, 0},
        {Qt::Key_Left, 0},       {Qt::Key_Up, 10},            {Qt::Key_PageUp, mark},   {Qt::Key_PageUp, 2 * mark},
        {Qt::Key_Right, 2 * mark + 10}, {Qt::Key_PageDown, 2 * mark}, {Qt::Key_End, kFocusSeconds},
        {Qt::Key_Right, kFocusSeconds}, {Qt::Key_PageUp, kFocusSeconds}, {Qt::Key_Down, kFocusSeconds - 10},
        {Qt::Key_Home, 0},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(QKeySequence(press.key).toString().toStdString() + " to " + std::to_string(press.to));
        QTest::keyClick(plot_, press.key);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_DOUBLE_EQ(asked.takeFirst().at(0).toDouble(), press.to);
        EXPECT_DOUBLE_EQ(plot_->positionSeconds(), press.to);
    }
}

// A slider to a screen reader: the position in seconds from 0 to the end,
// told with the length and the set; setting it asks to move there.
TEST_F(ProgramPlotTest, AScreenReaderReadsAndSetsThePosition) {
    QAccessibleInterface* account = QAccessible::queryAccessibleInterface(plot_);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->role(), QAccessible::Slider);
    EXPECT_EQ(account->text(QAccessible::Name), "Program position");
    EXPECT_EQ(account->text(QAccessible::Help), "2 binaural 240 Hz, 3 binaural 360 Hz, pink noise");
    QAccessibleValueInterface* value = account->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toDouble(), 0.0);
    EXPECT_EQ(value->maximumValue().toDouble(), kFocusSeconds);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 10.0);

    plot_->showPosition(190.4);
    EXPECT_EQ(value->currentValue().toDouble(), 190.4);
    EXPECT_EQ(account->text(QAccessible::Value), "0:03:10");
    EXPECT_EQ(account->text(QAccessible::Description), "0:03:10 of 0:25:00, set focus");
    plot_->showPosition(kFocusSeconds);
    EXPECT_EQ(account->text(QAccessible::Description), "0:25:00 of 0:25:00, set focus");

    QSignalSpy asked(plot_, &ProgramPlot::seekRequested);
    value->setCurrentValue(600.0);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.takeFirst().at(0).toDouble(), 600.0);
    EXPECT_EQ(value->currentValue().toDouble(), 600.0);
    value->setCurrentValue(1e9);
    EXPECT_EQ(asked.takeFirst().at(0).toDouble(), kFocusSeconds);

    plot_->showProgram(nullptr);
    value->setCurrentValue(60.0);
    EXPECT_TRUE(asked.isEmpty()) << "nothing to move in an empty plot";
    EXPECT_EQ(account->text(QAccessible::Description), "");
    EXPECT_EQ(plot_->positionColumn(), -1);
}

// A move within a column paints nothing; a move to another paints the two
// columns the line leaves and enters, and nothing else: not what is behind
// the plot either.
TEST_F(ProgramPlotTest, RepaintsOnlyTheColumnsTheLineLeavesAndEnters) {
    struct PaintRecorder : QObject {
        QRegion painted;
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                ++paints;
                painted += static_cast<QPaintEvent*>(event)->region();
            }
            return false;
        }
    } recorder, behind;
    const double columnStart = 20 * columnSeconds();
    plot_->showPosition(columnStart);
    QApplication::processEvents();  // what is due is painted before the count starts
    plot_->installEventFilter(&recorder);
    window_.installEventFilter(&behind);
    const QRect left = plot_->positionLine();

    plot_->showPosition(columnStart + columnSeconds() / 4);
    QApplication::processEvents();
    EXPECT_EQ(plot_->positionLine(), left);
    EXPECT_EQ(recorder.paints, 0);

    plot_->showPosition(300.0);
    const QRect entered = plot_->positionLine();
    ASSERT_NE(entered, left);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.paints > 0; }));
    EXPECT_EQ(recorder.painted, QRegion(left) + QRegion(entered));
    EXPECT_EQ(behind.paints, 0) << "the window behind the plot repainted " << behind.painted.boundingRect().width()
                                << " px wide";
}

// What the moves repaint, a few columns at a time, leaves the plot as one
// whole paint of it shows it: the picture where the line was, the line
// where it is.
TEST_F(ProgramPlotTest, AfterMovesThePlotShowsWhatAWholePaintShows) {
    const auto painted = [&] {
        QApplication::processEvents();
        const QPoint at = plot_->mapTo(&window_, QPoint(0, 0));
        return window_.screen()
            ->grabWindow(window_.winId(), at.x(), at.y(), plot_->width(), plot_->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto whole = [&] { return plot_->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    painted();  // the first, whole paint
    for (const double seconds : {0.0, 300.0, 301.0, 900.0, kFocusSeconds}) {
        SCOPED_TRACE(seconds);
        plot_->showPosition(seconds);
        const QImage shown = painted();
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(shown == whole());
    }
}
