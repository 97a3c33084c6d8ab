// BrevantoPrintNotifier --title TITLE --body BODY [--open LINK]
// Started by the print server for each of its notifications.
#include <string>
#include <vector>

#include "BrevantoPrintNotifier/Notifier.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    brevanto::notifier::Notifier::Options options;
    options.app = brevanto::notifier::appBesideProgram();
    options.endOnTerminationSignals = true;
    return brevanto::notifier::Notifier(std::move(options)).run(arguments);
}
