#pragma once
// What the window remembers from one run to the next, in the user's
// configuration folder (Qt's native format: on Linux
// $XDG_CONFIG_HOME/binaural-beats/binaural-beats.conf, ~/.config when unset):
// the seven value controls in their units, the sleep timer's minutes and its
// fade-out option, the program last chosen, and the window's geometry. One
// row of the table in WindowSettings.cpp per key: its name, what kind of
// value it holds, and the control it belongs to, if the window has one.
//
// Restored before the controller's wake-up, so the wake-up hands the engine
// the remembered values as it hands it every control's value. A key that is
// missing, unreadable, of the wrong kind or out of the control's range leaves
// that control as the window description has it; the others are restored
// all the same. Each control is remembered as it changes (the minutes when a
// person enters them, not as the timer counts them down; the value controls
// not while a program moves them); the geometry, and everything to disk, at
// exit.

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
