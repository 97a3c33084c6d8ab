#pragma once
// What assistive technologies are told about the app's controls where Qt's
// own interfaces tell them less than a user sees:
// - a pop-up (QComboBox) is named by its accessible name or its row's label
//   (the label whose buddy it is), its current title being its value; Qt on
//   Linux names it by its current title, so a screen reader heard
//   "Floyd–Steinberg" where the row says "Dithering";
// - a checkable tool button that is one of a choice (Portrait or
//   Landscape) is a radio button, where Qt makes it a check box;
// - a plain top-level widget (the Settings, Help and About windows) is a
//   window titled by its window title, where Qt made it a nameless filler.
// Install once, before the first window is shown (main, and the tests that
// look at the accessible tree).
namespace brevanto::utility {

void installAccessibleInterfaces();

} // namespace brevanto::utility
