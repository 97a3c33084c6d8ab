#pragma once
// Where the app's own URL scheme leads: "brevantoprintcolour://devices"
// opens the settings window at its Devices tab. The app's shell implements
// it with whatever settings window it has (bringing the app to the front,
// opening the window now or once the main window is shown).
namespace brevanto::utility {

class AppPageRouter {
public:
    virtual ~AppPageRouter() = default;
    virtual void openDevicesSettings() = 0;
};

} // namespace brevanto::utility
