#include "app/window/WindowShortcuts.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// A mnemonic's text as it is shown: "&&" is a plain ampersand, "&" marks the key.
QString shownText(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// In the window itself, not in a dialog of it, and not hidden.
bool shown(const QWidget& widget, const QWidget& window) {
    return widget.window() == &window && widget.isVisibleTo(&window);
}

// A button by the name a screen reader gives it ("Start sleep timer"), else
// by its text ("Start").
QString nameOf(const QAbstractButton& button) {
    return button.accessibleName().isEmpty() ? shownText(button.text()) : button.accessibleName();
}

void addMnemonic(std::vector<WindowShortcut>& list, const QString& text, const QString& does) {
    const QKeySequence keys = QKeySequence::mnemonic(text);
    if (!keys.isEmpty()) list.push_back({keys, does});
}

void addMenus(std::vector<WindowShortcut>& list, const QWidget& window) {
    for (const QMenuBar* bar : window.findChildren<QMenuBar*>()) {
        if (!shown(*bar, window)) continue;
        for (const QAction* entry : bar->actions())
            if (entry->isVisible()) addMnemonic(list, entry->text(), "Opens the " + shownText(entry->text()) + " menu");
    }
}

void addActionsAndShortcuts(std::vector<WindowShortcut>& list, const QWidget& window) {
    for (const QAction* action : window.findChildren<QAction*>()) {
        if (!action->isVisible()) continue;
        for (const QKeySequence& keys : action->shortcuts()) list.push_back({keys, shownText(action->text())});
    }
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        const auto* owner = qobject_cast<const QWidget*>(shortcut->parent());
        if (owner && !shown(*owner, window)) continue;
        const QString does = shortcut->whatsThis().isEmpty() ? shortcut->objectName() : shortcut->whatsThis();
        for (const QKeySequence& keys : shortcut->keys()) list.push_back({keys, does});
    }
}

// The widgets Qt gives a mnemonic of their text: a button presses (its
// shortcut is the mnemonic), a group box takes the focus (or its check), a
// label moves the focus to its buddy.
void addWidgetMnemonics(std::vector<WindowShortcut>& list, const QWidget& window) {
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!shown(*widget, window)) continue;
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            // Its text's mnemonic, unless a shortcut of the window's stands in.
            if (!button->shortcut().isEmpty()) list.push_back({button->shortcut(), nameOf(*button)});
        }
        else if (const auto* box = qobject_cast<const QGroupBox*>(widget))
            addMnemonic(list, box->title(), "Goes to " + shownText(box->title()));
        else if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->buddy())
            addMnemonic(list, label->text(), "Goes to " + shownText(label->text()));
    }
}

struct MovingKeys {
    const char* keys;
    const char* does;
};

// What any window's controls do with the keyboard, whatever it holds, and
// the program plot's keys while it has the focus.
constexpr std::array<MovingKeys, 7> kMovingKeys{{
    {"Tab, Shift+Tab", "Goes to the next or the previous control"},
    {"Left, Right", "Moves the slider with the focus by a step"},
    {"Page Up, Page Down", "Moves the slider with the focus by a larger step"},
    {"Space", "Presses the button with the focus"},
    {"Left, Right on the program plot", "Moves the program 10 s back or on"},
    {"Page Up, Page Down, Home, End on the program plot", "Moves the program to a minute mark, its start or end"},
    {"Space on the program plot", "Pauses the program, or plays it on from its place"},
}};

void addRow(QTableWidget& table, const QString& keys, const QString& does) {
    const int row = table.rowCount();
    table.insertRow(row);
    table.setItem(row, 0, new QTableWidgetItem(keys));
    table.setItem(row, 1, new QTableWidgetItem(does));
}

}  // namespace

std::vector<WindowShortcut> windowShortcuts(const QWidget& window) {
    std::vector<WindowShortcut> list;
    addMenus(list, window);
    addActionsAndShortcuts(list, window);
    addWidgetMnemonics(list, window);
    return list;
}

QDialog* makeShortcutsDialog(QWidget& window) {
    auto* dialog = new QDialog(&window);
    dialog->setObjectName("shortcutsDialog");
    dialog->setWindowTitle("Keyboard shortcuts");
    dialog->setAttribute(Qt::WA_DeleteOnClose);

    auto* table = new QTableWidget(0, 2, dialog);
    table->setObjectName("shortcutsTable");
    table->setAccessibleName("Keyboard shortcuts");
    table->setHorizontalHeaderLabels({"Keys", "Does"});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    for (const WindowShortcut& shortcut : windowShortcuts(window))
        addRow(*table, shortcut.keys.toString(QKeySequence::NativeText), shortcut.does);
    for (const MovingKeys& moving : kMovingKeys) addRow(*table, moving.keys, moving.does);
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(table);
    layout->addWidget(buttons);
    // Every row in sight where the screen has room for them.
    const int frame = 2 * table->frameWidth();
    table->setMinimumSize(table->horizontalHeader()->length() + frame,
                          std::min(table->horizontalHeader()->height() + table->verticalHeader()->length() + frame,
                                   window.screen()->availableGeometry().height() * 2 / 3));
    return dialog;
}
