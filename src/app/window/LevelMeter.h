#pragma once
// One ear's output level as a bar in dBFS, from kFloorDb (or silence) up to
// full scale: the bar falls at a steady rate so it can be followed by eye, a
// hold mark stays on the highest recent peak, and a clip mark lights at full
// scale. The number beside the bar is the held peak. It shows what it is
// given, buffer peaks with the time between them; OutputMeter feeds it.
//
// It runs for hours while sound plays, so a poll repaints only what changed
// on screen: the columns where the bar's end or the hold mark moved, the clip
// mark when it lights or goes out, the number when it changes. The bar and
// the clip mark paint every pixel of their own, so nothing behind them is
// repainted with them.

#include <QString>
#include <QWidget>

class QLabel;

class LevelMeter final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kFloorDb = -60.0;           // the bar's left end; below reads as silence
    static constexpr double kFallDbPerSecond = 20.0;    // how fast the bar follows a drop
    static constexpr double kHoldSeconds = 1.5;         // how long the hold mark stays on a peak
    static constexpr double kClipHoldSeconds = 3.0;     // how long the clip mark stays lit
    static constexpr double kNumberSeconds = 0.5;       // the number changes at most this often: read, not watched
    static constexpr int kBarMinimumWidth = 80;         // pixels: 0.75 dB a pixel at the least

    explicit LevelMeter(QWidget* parent = nullptr);

    // The largest |sample| delivered in the last `seconds`; 0 for none.
    void showPeak(float peak, double seconds);
    // The sound has stopped: bar, hold mark and clip mark go out at once.
    void fallToSilence();

    // Negative infinity for silence.
    double levelDb() const { return levelDb_; }
    double holdDb() const { return holdDb_; }
    bool clipped() const { return clipAge_ < kClipHoldSeconds; }
    // What the number beside the bar says, and what a screen reader is told
    // (with the held peak as the value, AccessibleWindow.h), once
    // kNumberSeconds have passed since it last changed.
    QString reading() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    class Bar;
    class ClipMark;

    void shown();
    void sizeNumber();

    double levelDb_;
    double holdDb_;
    double holdAge_ = 0.0;
    double clipAge_;
    double numberAge_;  // since the number last changed
    Bar* bar_;
    ClipMark* clipMark_;
    QLabel* number_;
};
