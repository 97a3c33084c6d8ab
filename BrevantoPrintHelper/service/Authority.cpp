/*
 * Asks polkit over the given bus connection whether the owner of a bus name may perform
 * manageQueuesAction. check packs the question, starts the call and returns, and the lambda given
 * to the call later passes the answer to the callback. A failed call, a timeout and a plain
 * refusal all reach the callback as false.
 */
#include "BrevantoPrintHelper/service/Authority.h"

#include <gio/gio.h>

#include "BrevantoPrintHelper/request/HelperProtocol.h"

namespace brevanto::helper {

void PolkitAuthority::check(const std::string& busName, std::function<void(bool)> done) {
    GVariantBuilder subjectDetails;
    g_variant_builder_init(&subjectDetails, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&subjectDetails, "{sv}", "name", g_variant_new_string(busName.c_str()));
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE("a{ss}"));
    const std::string action(manageQueuesAction);
    constexpr guint32 allowUserInteraction = 1;
    // g_variant_new uses up both builders, and the call takes over the floating result, so none of
    // them is freed here.
    GVariant* args = g_variant_new("((sa{sv})sa{ss}us)", "system-bus-name", &subjectDetails, action.c_str(), &details,
                                   allowUserInteraction, "");
    // A C callback carries a single pointer, so the function moves to the heap; the lambda below
    // owns it and deletes it after its one run.
    auto* pending = new std::function<void(bool)>(std::move(done));
    // The user may take a while to type a password into the agent's dialog.
    g_dbus_connection_call(
        bus_, "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
        "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization", args, G_VARIANT_TYPE("((bba{ss}))"),
        G_DBUS_CALL_FLAGS_NONE, 5 * 60 * 1000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* answer = static_cast<std::function<void(bool)>*>(data);
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            gboolean isAuthorised = FALSE;
            if (reply) {
                gboolean isChallenge = FALSE;
                GVariant* resultDetails = nullptr;
                // A reply of (false, true, ...) still gives false: isChallenge is read but doesn't
                // count. The "@" hands over a reference to the details, hence their own unref.
                g_variant_get(reply, "((bb@a{ss}))", &isAuthorised, &isChallenge, &resultDetails);
                g_variant_unref(resultDetails);
                g_variant_unref(reply);
            } else {
                g_error_free(error);
            }
            (*answer)(isAuthorised != FALSE);
            delete answer;
        },
        pending);
}

} // namespace brevanto::helper
