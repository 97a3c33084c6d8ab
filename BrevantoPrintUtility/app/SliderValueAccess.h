#pragma once
// A slider that moves in fractions of its unit (hundredths, so that a drag
// is smooth) tells assistive technology its value in that unit: a screen
// reader reads "Darkness 12", as the row shows, not the slider's 1200. The
// slider says how many of its steps make one unit with setStepsPerUnit();
// one factory on the application gives every such slider its accessible
// value.
class QSlider;

namespace brevanto::utility {

class SliderValueAccess {
public:
    // Installs the factory once; later calls do nothing.
    static void install();

    // `steps` slider steps make one unit of the value read out.
    static void setStepsPerUnit(QSlider* slider, int steps);
};

} // namespace brevanto::utility
