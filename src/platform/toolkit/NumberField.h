#pragma once
// Number fields that show what is typed as typed and say what is wrong with it
// (Qt's own drops keystrokes that leave the range, ignores Escape and commits a
// half-typed entry on leaving). A wrong entry is marked at once (tint, tooltip,
// accessible description, status tip); Enter commits only a complete entry in
// range; Escape, or leaving with anything else, puts the committed value back.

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
