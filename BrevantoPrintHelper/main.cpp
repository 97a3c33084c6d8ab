// BrevantoPrintHelper: installs and removes the system's print queues for the
// configuration app, as root. Started by D-Bus activation on the system bus;
// ends itself once no client and no work has kept it for 10 seconds.
#include <gio/gio.h>
#include <unistd.h>

#include <string>

#include "BrevantoPrintHelper/request/HelperProtocol.h"
#include "BrevantoPrintHelper/service/Authority.h"
#include "BrevantoPrintHelper/service/HelperService.h"
#include "BrevantoPrintHelper/service/IdleExit.h"
#include "BrevantoPrintHelper/service/QueueInstallation.h"
#include "BrevantoPrintHelper/request/QueueLookup.h"
#include "BrevantoPrintHelper/request/QueueTools.h"
#include "platform/log/SystemLog.h"

using namespace brevanto;
using namespace brevanto::helper;

namespace {

const log::SystemLog& helperLog() {
    static const log::SystemLog log(std::string(busName), "helper");
    return log;
}

void onNameLost(GDBusConnection*, const gchar*, gpointer) {
    helperLog().write("BrevantoPrintHelper could not take the name " + std::string(busName));
    _exit(1);
}

void onClosed(GDBusConnection*, gboolean, GError*, gpointer) {
    // The bus is gone, so no reply could reach anyone.
    _exit(0);
}

} // namespace

int main() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
        helperLog().write(std::string("BrevantoPrintHelper could not reach the system bus: ") + error->message);
        g_error_free(error);
        return 1;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_signal_connect(bus, "closed", G_CALLBACK(onClosed), nullptr);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    IdleExit idle(std::chrono::seconds(10), [loop] { g_main_loop_quit(loop); });
    ProcessQueueTools tools([&] { idle.begin(); }, [&] { idle.end(); });
    CupsQueueLookup lookup;
    QueueInstallation queues(tools, lookup, systemPaths());
    PolkitAuthority authority(bus);
    HelperService service(bus, authority, queues, idle);
    std::string failure;
    if (!service.exportObject(failure)) {
        helperLog().write("BrevantoPrintHelper could not export its object: " + failure);
        return 1;
    }
    g_bus_own_name_on_connection(bus, std::string(busName).c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr,
                                 onNameLost, nullptr, nullptr);
    helperLog().write("BrevantoPrintHelper " + std::string(helperVersion) + " listening on " + std::string(busName));
    g_main_loop_run(loop);
    return 0;
}
