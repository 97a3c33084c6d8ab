#pragma once
// One run of the notifier: shows one desktop notification and ends by
// itself. A notification with one of the app's links stays clickable while
// the notifier runs (freedesktop notification services do not start a
// program for a notification whose sender has gone), so the notifier waits
// for the click, the close or its time-out; a click starts the
// configuration app with the link.
#include <chrono>
#include <filesystem>
#include <span>
#include <string>

namespace brevanto::notifier {

class Notifier {
public:
    struct Options {
        // The configuration app's program, started with the link as its one
        // argument when the notification is clicked.
        std::filesystem::path app;
        // How long it lives: without "--title" or "--body"; after showing a
        // notification that cannot be clicked (or failing to show it); and
        // at most, waiting for the click on one that can.
        std::chrono::milliseconds missingArgumentsWait = std::chrono::seconds(10);
        std::chrono::milliseconds postedWait = std::chrono::seconds(2);
        std::chrono::milliseconds linkWait = std::chrono::minutes(10);
        // SIGTERM and SIGINT take the notification off the screen and end
        // the run (the program sets this; tests in-process do not).
        bool endOnTerminationSignals = false;
    };

    explicit Notifier(Options options) : options_(std::move(options)) {}

    // Runs one notification from its command line (argument 0 included) to
    // its end on a main loop of its own; returns the process's exit status:
    // notify::noNotificationServiceStatus when no notification service
    // answers, else 0.
    int run(std::span<const std::string> arguments) const;

private:
    Options options_;
};

// The configuration app's program beside the running one.
std::filesystem::path appBesideProgram();

} // namespace brevanto::notifier
