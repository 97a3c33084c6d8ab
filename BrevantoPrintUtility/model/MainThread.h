#pragma once
// Handing work to the Qt main thread, where the app's models and windows
// live, from workers and from the threads of the Avahi, USB and file layers.
#include <functional>

namespace brevanto::utility {

// Runs work on the main thread, in the application object's event loop;
// drops it when there is no application object (any more).
void postToMainThread(std::function<void()> work);

} // namespace brevanto::utility
