#pragma once
// What the window remembers from one run to the next, in the user's
// configuration folder (Qt's native format: on Linux
// $XDG_CONFIG_HOME/binaural-beats/binaural-beats.conf, ~/.config when unset):
// the seven value controls in their units, the sleep timer's minutes, the
// window's geometry, and keys kept for the sleep timer's fade-out option and
// the last program played. One row of the table in WindowSettings.cpp per key:
// its name, what kind of value it holds, and the control it belongs to, if
// the window has one yet.
//
// Restored before the controller's wake-up, so the wake-up hands the engine
// the remembered values as it hands it every control's value. A key that is
// missing, unreadable, of the wrong kind or out of the control's range leaves
// that control as the window description has it; the others are restored
// all the same. Each control is remembered as it changes (the minutes when a
// person enters them, not as the timer counts them down); the geometry, and
// everything to disk, at exit.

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
    void follow(QWidget& panel);
    void saveAtExit(QWidget& panel);

    // A key's remembered value, checked as on restore; its kind's default (the
    // control's value as described, false, empty) when there is none to use.
    // For the keys whose control the window does not have yet.
    QVariant value(const char* key, QWidget& panel) const;
    void setValue(const char* key, const QVariant& value);

    QString fileName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
