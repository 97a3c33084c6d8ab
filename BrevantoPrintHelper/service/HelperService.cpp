#include "BrevantoPrintHelper/service/HelperService.h"

#include <gio/gio.h>

#include <thread>

#include "BrevantoPrintHelper/request/HelperProtocol.h"
#include "BrevantoPrintHelper/service/Authority.h"
#include "BrevantoPrintHelper/service/IdleExit.h"
#include "BrevantoPrintHelper/service/QueueInstallation.h"

namespace brevanto::helper {

namespace {

const char* const introspection = R"(<node>
  <interface name="com.brevanto.print.PrivilegedHelper">
    <method name="InstallPrinterWithRequestJSON">
      <arg type="ay" name="requestJSON" direction="in"/>
      <arg type="b" name="success" direction="out"/>
      <arg type="s" name="message" direction="out"/>
    </method>
    <method name="UninstallPrinterWithQueueName">
      <arg type="s" name="queueName" direction="in"/>
      <arg type="b" name="success" direction="out"/>
      <arg type="s" name="message" direction="out"/>
    </method>
    <method name="HelperVersion">
      <arg type="s" name="version" direction="out"/>
    </method>
  </interface>
</node>)";

void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                  GDBusMethodInvocation* invocation, gpointer self) {
    static_cast<HelperService*>(self)->handle(invocation);
}

void onNameOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer self) {
    const gchar *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
    if (name && newOwner && !*newOwner) static_cast<HelperService*>(self)->clientLeft(name);
}

const GDBusInterfaceVTable vtable = {onMethodCall, nullptr, nullptr, {nullptr}};

} // namespace

HelperService::HelperService(GDBusConnection* bus, Authority& authority, QueueInstallation& queues, IdleExit& idle)
    : bus_(bus), authority_(authority), queues_(queues), idle_(idle) {}

HelperService::~HelperService() {
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
}

bool HelperService::exportObject(std::string& error) {
    // A caller is one connection until its unique name leaves the bus. The
    // bus sends a caller's messages before the signal that it left, so the
    // subscription made before the name is taken misses no departure.
    subscription_ = g_dbus_connection_signal_subscribe(bus_, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                       "NameOwnerChanged", "/org/freedesktop/DBus", nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, onNameOwnerChanged, this, nullptr);
    GError* e = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &e);
    if (!node) {
        error = e->message;
        g_error_free(e);
        return false;
    }
    registration_ = g_dbus_connection_register_object(bus_, std::string(objectPath).c_str(), node->interfaces[0],
                                                      &vtable, this, nullptr, &e);
    g_dbus_node_info_unref(node);
    if (!registration_) {
        error = e->message;
        g_error_free(e);
        return false;
    }
    return true;
}

void HelperService::noteClient(const std::string& name) {
    if (clients_.insert(name).second) idle_.begin();
}

void HelperService::clientLeft(const std::string& name) {
    if (clients_.erase(name)) idle_.end();
}

void HelperService::handle(GDBusMethodInvocation* invocation) {
    const std::string sender = g_dbus_method_invocation_get_sender(invocation);
    const std::string method = g_dbus_method_invocation_get_method_name(invocation);
    noteClient(sender);

    if (method == versionMethod) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", std::string(helperVersion).c_str()));
        return;
    }

    // The request counts as work from here until its reply, so the helper
    // never ends in the middle of one, even when its caller has left.
    idle_.begin();
    GVariant* parameters = g_variant_ref(g_dbus_method_invocation_get_parameters(invocation));
    std::thread([this, invocation, parameters, sender, method] {
        HelperReply reply;
        if (!authority_.authorised(sender)) {
            g_dbus_method_invocation_return_dbus_error(invocation, std::string(notAuthorizedError).c_str(),
                                                       "Not authorised to manage printer queues.");
        } else {
            if (method == installMethod) {
                GVariant* bytes = g_variant_get_child_value(parameters, 0);
                gsize size = 0;
                const void* data = g_variant_get_fixed_array(bytes, &size, 1);
                reply = queues_.install(std::string_view(static_cast<const char*>(data), size));
                g_variant_unref(bytes);
            } else {
                const gchar* name = nullptr;
                g_variant_get(parameters, "(&s)", &name);
                reply = queues_.remove(name);
            }
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(bs)", reply.success, reply.message.c_str()));
        }
        g_variant_unref(parameters);
        idle_.end();
    }).detach();
}

} // namespace brevanto::helper
