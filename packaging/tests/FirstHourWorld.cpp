// The system around the first-hour test, from the same fixtures as the queue
// road tests: a private cupsd and a private system bus that activates the
// built helper, with polkit answering yes. It prints where they are
// ("CUPS_SERVER=…", "DBUS_SYSTEM_BUS_ADDRESS=…", then "READY") and keeps them
// until its standard input closes; then it writes cupsd's error log to
// standard error and stops them.
#include <cstdio>
#include <iostream>
#include <string>

#include "BrevantoPrintHelper/testsupport/PrivateCupsd.h"
#include "BrevantoPrintHelper/testsupport/PrivateSystemBus.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::helper::testsupport;

int main() {
    test::TempDir icons;
    PrivateCupsd cupsd;
    if (!cupsd.running()) {
        std::cerr << "cupsd did not start\n" << cupsd.errorLog();
        return 1;
    }
    PrivateSystemBus bus({{"CUPS_SERVER", cupsd.socket()},
                          {"BREVANTO_HELPER_ICON_FOLDER", (icons.path() / "icons").string()}});
    if (!bus.running() || !bus.startPolkit() || !bus.allow(true)) {
        std::cerr << "the system bus did not come up: " << bus.failure() << "\n";
        return 1;
    }
    std::cout << "CUPS_SERVER=" << cupsd.socket() << "\nDBUS_SYSTEM_BUS_ADDRESS=" << bus.address() << "\nREADY"
              << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    std::cerr << cupsd.errorLog();
    return 0;
}
