#pragma once
// While nobody can see the window (hidden, minimised, covered), the stream
// asks its server for a long buffer, so a night of sound wakes the machine
// rarely; once the window is seen again, the usual short one.

#include <QObject>

class QWidget;
class SoundDriver;

class WindowBuffer final : public QObject {
public:
    // `driver` may be null (no driver: nothing to ask). Follows `window`'s top level.
    WindowBuffer(QWidget& window, SoundDriver* driver);
    bool askedForLong() const { return long_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QWidget& window_;
    SoundDriver* driver_;
    bool long_ = false;
    bool watchingHandle_ = false;
};
