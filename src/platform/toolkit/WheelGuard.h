#pragma once
// A wheel turned over a control the person has not chosen (no focus) passes
// it by: scrolling the window must not change a slider or a number under the
// pointer on the way.

class QWidget;

namespace toolkit {

void ignoreWheelUnlessFocused(QWidget& control);

}  // namespace toolkit
