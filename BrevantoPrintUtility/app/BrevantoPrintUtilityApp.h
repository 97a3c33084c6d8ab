#pragma once
// The app's start, before any window exists: its one name ("Brevanto Print
// Colour", as the desktop entry has it) as the display name that window
// titles and message boxes show, the Fusion style, the wheel going to the
// page under a control without focus, the dialogs' conventions, the app's
// icon (the icon theme's, else the scalable one of its resources), the app's own
// translation tables with the edition word "colour", the chosen interface
// language, and the printing library's log lines routed into the shared
// server log (system log and server.log), as the server does.
#include "platform/files/Bundle.h"

namespace brevanto::utility {

class BrevantoPrintUtilityApp {
public:
    static constexpr const char* edition = "colour";
    // The app's name on the desktop: its desktop entry, its AppStream
    // component and its icon in the icon theme.
    static constexpr const char* desktopID = "com.brevanto.print.utility.colour";

    // `appBundle`: where the app's own tables are (the program's resources).
    // Runs once, on the main thread, after the QApplication is made.
    static void init(const files::Bundle& appBundle = files::Bundle::main());
};

} // namespace brevanto::utility
