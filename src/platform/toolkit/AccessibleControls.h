#pragma once
// What a screen reader (through the accessibility bus) is told of two kinds
// of control, in place of Qt's own account of them:
//
// - A slider reports its value as the value control it stands for (position
//   p is p / 10^decimals, the slider's "decimals" property), and so its
//   range and step; its description begins with the value and the unit the
//   slider's "unit" property names ("200 Hz. " and then its tooltip), as a
//   reader's value has no unit. Setting its value moves it to the position
//   nearest, within its range.
// - A push button's press (and, for a checkable one, its toggle) clicks it
//   at once, as a person's click does. Qt's own toggle only flips the checked
//   state without a click, so a button whose click does something (a preset)
//   would show checked and have done nothing; its press clicks a moment later.
//
// Installed before the windows whose controls it concerns exist (an account
// Qt has already given of a control stays), and again with each new
// application object, which forgets it when it goes.

namespace toolkit {

void installAccessibleControls();

}  // namespace toolkit
