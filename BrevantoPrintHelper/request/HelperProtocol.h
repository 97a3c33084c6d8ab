#pragma once
// What the configuration app and the privileged helper agree on: where the
// helper is on the system bus, the version the app expects, the polkit action
// every queue change is authorised for, and where queues and icons live.
#include <string_view>

#include "shared-model/Edition.h"

namespace brevanto::helper {

inline constexpr std::string_view busName = model::Edition::helperIdentifier;
inline constexpr std::string_view objectPath = "/com/brevanto/print/helper/colour";
inline constexpr std::string_view interfaceName = "com.brevanto.print.PrivilegedHelper";
inline constexpr std::string_view installMethod = "InstallPrinterWithRequestJSON";
inline constexpr std::string_view uninstallMethod = "UninstallPrinterWithQueueName";
inline constexpr std::string_view versionMethod = "HelperVersion";
inline constexpr std::string_view helperVersion = "1.1.0";

// The polkit action of installing and removing the system's print queues.
inline constexpr std::string_view manageQueuesAction = "com.brevanto.print.helper.colour.manage-queues";
// The D-Bus error the helper answers a caller polkit does not authorise with.
inline constexpr std::string_view notAuthorizedError = "com.brevanto.print.PrivilegedHelper.Error.NotAuthorized";
// The D-Bus error the helper answers when it already has as many requests
// waiting as it takes, from that caller's user or from everyone.
inline constexpr std::string_view busyError = "com.brevanto.print.PrivilegedHelper.Error.Busy";

// The root-owned folder of installed printer icons (no final "/").
inline constexpr std::string_view iconFolder = "/var/lib/brevanto-print/icons";

// Every queue this system installs sends its jobs to the server's IPP
// listener on this machine; a device URI that starts otherwise is another
// program's queue.
inline constexpr std::string_view ourDeviceURIPrefix = "ipp://localhost:8632/ipp/print/";

// The system's queue tools.
inline constexpr std::string_view lpadminPath = "/usr/sbin/lpadmin";
inline constexpr std::string_view cupsenablePath = "/usr/sbin/cupsenable";
inline constexpr std::string_view cupsacceptPath = "/usr/sbin/cupsaccept";

} // namespace brevanto::helper
