#pragma once
// Handing work to the Qt main thread, where the app's models and windows
// live, from workers and from the threads of the Avahi, USB and file layers;
// and the app's slow work on threads that the app waits for as it quits.
#include <chrono>
#include <functional>

namespace brevanto::utility {

// Runs work on the main thread, in the application object's event loop;
// drops it when there is no application object (any more), also when the
// object is being destroyed as the work is handed over.
void postToMainThread(std::function<void()> work);

// Runs slow work (a preview, a PDF's analysis, a test label's send) on a
// thread of its own, counted until it ends, so that the app can wait for it
// before the objects it uses go; it hands its results back with
// postToMainThread.
void runInBackground(std::function<void()> work);

// Waits until no work of runInBackground runs, at most `bound`. True when
// none does any more.
bool waitForBackgroundWork(std::chrono::milliseconds bound);

} // namespace brevanto::utility
