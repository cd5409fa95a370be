#pragma once
// What a screen reader is told of sliders and push buttons instead of Qt's own
// account: a slider's value, range and step are those of the value it stands
// for (its "decimals" property), its description starts with value and unit;
// a push button's press or toggle clicks it at once, so a preset applies.
// Install before the windows exist, and again with each new application.

namespace toolkit {

void installAccessibleControls();

}  // namespace toolkit
