#pragma once
// Every keyboard shortcut a window has, gathered from what the window holds:
// the mnemonics of its menu bar, the keys of its actions and shortcuts, and
// the mnemonics Qt gives its buttons, group boxes and labels with a buddy.
// A list shown from these cannot drift from the window.

#include <QKeySequence>
#include <QString>

#include <vector>

class QDialog;
class QWidget;

struct WindowShortcut {
    QKeySequence keys;
    QString does;  // what pressing them does, in a few words
};

// In the order the window holds them: the menus, the actions, the widgets.
// What is hidden has no shortcut.
std::vector<WindowShortcut> windowShortcuts(const QWidget& window);

// A dialog, owned by `window`, listing the window's shortcuts as they are
// when it opens, and the keys that move around any window.
QDialog* makeShortcutsDialog(QWidget& window);
