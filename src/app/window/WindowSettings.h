#pragma once
// What the window remembers between runs ($XDG_CONFIG_HOME/binaural-beats/
// binaural-beats.conf): one row a key in WindowSettings.cpp, the value controls'
// from the control table. Restored before the controller's wake-up; a key that
// is missing, unreadable or out of range leaves its control as it starts.
// Only a regular file of at most 1 MiB is read and written: anything else
// under the name (a FIFO, a device, a bigger file) is left as it is, and the
// window starts as described and remembers that run in memory alone.

#include <functional>
#include <memory>

class QString;
class QVariant;
class QWidget;

class WindowSettings {
public:
    static constexpr const char* kOrganisation = "binaural-beats";
    static constexpr const char* kApplication = "binaural-beats";

    WindowSettings();
    ~WindowSettings();
    WindowSettings(const WindowSettings&) = delete;
    WindowSettings& operator=(const WindowSettings&) = delete;

    // `panel` is the window the description built; its top-level window
    // (itself, or a frame around it) has the geometry.
    void restore(QWidget& panel);
    // From now on each control is remembered as it changes; the value
    // controls only while `personsControls` says they are the person's (not
    // moved by a program; always, when empty).
    void follow(QWidget& panel, std::function<bool()> personsControls = {});
    void saveAtExit(QWidget& panel);

    // A key's remembered value, checked as on restore; when there is none to
    // use, what its control holds (its kind's default, false or empty, for a
    // key without a control).
    QVariant value(const char* key, QWidget& panel) const;
    void setValue(const char* key, const QVariant& value);

    QString fileName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
