/*
 * Passes the automatic-checks flag straight to and from the user defaults, keeping no copy; an
 * invalid value reads as false.
 */
#include "BrevantoPrintUtility/app/NullSoftwareUpdater.h"

#include "BrevantoPrintUtility/app/UserDefaults.h"

namespace brevanto::utility {

bool NullSoftwareUpdater::automaticallyChecksForUpdates() const {
    return UserDefaults::value(automaticChecksKey).toBool();
}

void NullSoftwareUpdater::setAutomaticallyChecksForUpdates(bool on) {
    UserDefaults::setValue(automaticChecksKey, on);
}

} // namespace brevanto::utility
