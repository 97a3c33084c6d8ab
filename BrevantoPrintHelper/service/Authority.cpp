#include "BrevantoPrintHelper/service/Authority.h"

#include <gio/gio.h>

#include "BrevantoPrintHelper/request/HelperProtocol.h"

namespace brevanto::helper {

bool PolkitAuthority::authorised(const std::string& busName) {
    GVariantBuilder subjectDetails;
    g_variant_builder_init(&subjectDetails, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&subjectDetails, "{sv}", "name", g_variant_new_string(busName.c_str()));
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE("a{ss}"));
    const std::string action(manageQueuesAction);
    constexpr guint32 allowUserInteraction = 1;
    GVariant* args = g_variant_new("((sa{sv})sa{ss}us)", "system-bus-name", &subjectDetails, action.c_str(), &details,
                                   allowUserInteraction, "");
    GError* error = nullptr;
    // The user may take a while to type a password into the agent's dialog.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
        "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization", args, G_VARIANT_TYPE("((bba{ss}))"),
        G_DBUS_CALL_FLAGS_NONE, 5 * 60 * 1000, nullptr, &error);
    if (!reply) {
        g_error_free(error);
        return false;
    }
    gboolean isAuthorised = FALSE, isChallenge = FALSE;
    GVariant* resultDetails = nullptr;
    g_variant_get(reply, "((bb@a{ss}))", &isAuthorised, &isChallenge, &resultDetails);
    g_variant_unref(resultDetails);
    g_variant_unref(reply);
    return isAuthorised;
}

} // namespace brevanto::helper
