#pragma once

#include <filesystem>
#include <memory>

#include "BrevantoPrintUtility/app/program/ProgramServices.h"
#include "BrevantoPrintUtility/mainwindow/ContentView.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/setup/tests/SetupTestSupport.h"
#include "platform/usb/fake/FakeUSBBackend.h"

namespace brevanto::utility::test {

// The program's content environment with discoveries that never reach the
// system's USB bus, Avahi or /dev, and the test's own health and availability.
inline ContentView::Environment offlineContentEnvironment(const ProgramServices& services, ModelContext& context,
                                                          const std::filesystem::path& deviceFolder,
                                                          ServerHealth* health, PrinterAvailability* availability) {
    PrinterPageServices discoveries;
    discoveries.usbBackend = std::make_shared<usb::FakeUSBBackend>();
    discoveries.bonjourBrowsers = quietBrowsers();
    discoveries.deviceFolder = deviceFolder;
    discoveries.health = health;
    ContentView::Environment env = services.contentEnvironment(context, std::move(discoveries));
    env.health = health;
    env.availability = availability;
    return env;
}

} // namespace brevanto::utility::test
