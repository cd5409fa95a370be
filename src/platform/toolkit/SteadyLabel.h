#pragma once
// Labels whose text keeps changing (read-outs that follow a slide, a clock).
// A label held at one size, filling its own background, repaints itself
// alone when its text changes: Qt re-lays out the window only for a widget
// whose size may change, and paints what is behind only a see-through one;
// nothing beside it shifts as the text grows.

#include <QtContainerFwd>

class QLabel;
class QString;
class QWidget;

namespace toolkit {

// Holds the label, unwrapped, at the size of the widest of `texts` with
// every digit as wide as the font's widest, so any text of the same shape
// fits. Its text is kept; it fills its background.
void holdSizeFor(QLabel& label, const QStringList& texts);

// The widget's text laid out without OpenType shaping wherever its script
// does not need it (numbers, Latin words; others are shaped as before):
// shaping is most of what laying out a text that changes every second
// costs, and all it adds there is ligatures and kerning pairs. Set before
// holdSizeFor, so the size is measured as the text is drawn.
void skipShaping(QWidget& widget);

// Sets the text only when it differs; true when it did.
bool setTextIfNew(QLabel& label, const QString& text);

}  // namespace toolkit
