#pragma once
// Number fields (QSpinBox, QDoubleSpinBox) that are honest about what they
// take. Qt's own field silently drops a keystroke that would leave its range
// or its decimals (5000 typed into a field that ends at 1500 shows 500, 1.5
// in a whole-number field shows 15), ignores Escape, and commits whatever it
// can make of a half-typed entry when the focus leaves. A guarded field
// instead shows every keystroke as typed and says what is wrong with it:
//
// - An entry that cannot be a number of the field (letters, a decimal in a
//   whole-number field, more decimals than the field has, beyond the range
//   however it goes on) is marked at once: a tinted field, a tooltip that
//   names the range and unit, the same words as the field's accessible
//   description and as a status tip a main window's status bar shows.
// - Enter commits a complete entry within the range, and nothing else: a
//   half-typed or wrong entry is marked and stays for the person to fix.
// - Escape puts back the field's committed value.
// - Leaving the field commits a complete entry within the range and puts the
//   committed value back in place of anything else.
//
// The range and decimals are the field's own, read whenever they are needed.

class QAbstractSpinBox;
class QString;

namespace toolkit {

// What a field's text amounts to against its range and decimals.
enum class Entry {
    complete,         // a number within the range: Enter and leaving commit it
    halfTyped,        // on the way to one ("", "-", "12.", "2" where 20 is the least)
    beyondRange,      // a number no further typing brings into the range
    notANumber,       // letters, signs or points where none go, or far too long
    notWhole,         // a decimal point in a whole-number field
    tooManyDecimals,  // more decimals than the field shows
};

// `unit` follows the numbers in what the field says ("Hz", "min"; may be empty).
void guardNumberField(QAbstractSpinBox& field, const QString& unit);

// What the field's text amounts to now (complete for a field not guarded).
Entry entryOf(const QAbstractSpinBox& field);
// What a guarded field says about its entry; empty while nothing is wrong.
QString fieldComplaint(const QAbstractSpinBox& field);

// A shortcut acts as if the person had left the field they were typing in:
// the focused guarded field's complete entry is committed (anything else is
// left as typed). Nothing happens when no guarded field has the focus.
void commitFocusedField();

}  // namespace toolkit
