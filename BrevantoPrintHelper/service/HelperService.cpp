/*
 * Publishes one object on the system bus and takes a queue change through a chain of steps. handle
 * judges the request and looks up the caller's uid, admit reserves a waiting place and asks the
 * Authority, authorised refuses the change or hands it to the worker, and finish gives the place
 * back. A step that stops the chain sends the reply and calls idle_.end() itself, so both happen
 * once per request. The waiting counts are locked because the worker and the bus callbacks both
 * change them, whereas clients_ has no lock and relies on handle and clientLeft running on one
 * thread.
 */
#include "BrevantoPrintHelper/service/HelperService.h"

#include <gio/gio.h>

#include <functional>
#include <optional>

#include "BrevantoPrintHelper/request/HelperProtocol.h"
#include "BrevantoPrintHelper/service/Authority.h"
#include "BrevantoPrintHelper/service/IdleExit.h"
#include "BrevantoPrintHelper/service/QueueInstallation.h"
#include "platform/dispatch/Dispatch.h"

namespace brevanto::helper {

namespace {

// GDBus checks incoming calls against this description before it calls the handler. handle relies
// on that: it unpacks the arguments without testing their types and takes a method that is neither
// the version query nor the installation for a removal.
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
    // An empty new owner means the name has left the bus. For example, (":1.42", ":1.42", "")
    // reaches clientLeft, while a name just taken, with an empty old owner, is skipped.
    if (name && newOwner && !*newOwner) static_cast<HelperService*>(self)->clientLeft(name);
}

const GDBusInterfaceVTable vtable = {onMethodCall, nullptr, nullptr, {nullptr}};

} // namespace

// One queue change on its way from handle to the worker. It is held by shared_ptr because the
// lambdas that carry it go into std::function, which needs captures that can be copied.
struct HelperService::Request {
    GDBusMethodInvocation* invocation = nullptr;
    std::string sender;
    std::optional<HelperInstallRequest> install; // else a removal of queueName
    std::string queueName;
    unsigned uid = 0;
};

namespace {

// Uses up the invocation, so it must not be touched afterwards. A change that failed is still an
// ordinary reply, with success false; D-Bus errors are kept for callers refused before the work
// starts.
void reply(GDBusMethodInvocation* invocation, const HelperReply& answer) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(bs)", answer.success, answer.message.c_str()));
}

void replyError(GDBusMethodInvocation* invocation, std::string_view name, const char* message) {
    g_dbus_method_invocation_return_dbus_error(invocation, std::string(name).c_str(), message);
}

// Carries the service and the request through the single user data pointer of the uid lookup.
struct UserLookup {
    HelperService* service;
    std::shared_ptr<HelperService::Request> request;
};

} // namespace

HelperService::HelperService(GDBusConnection* bus, Authority& authority, QueueInstallation& queues, IdleExit& idle)
    : bus_(bus), authority_(authority), queues_(queues), idle_(idle),
      worker_(std::make_unique<dispatch::SerialQueue>("com.brevanto.print.helper.queues")) {}

HelperService::~HelperService() {
    // Jobs on the worker use the queues, the idle count and the waiting counts, so the worker is
    // released while those still exist.
    worker_.reset();
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
}

// On either failure below the subscription stays in place, and the destructor removes it.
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
    // interfaces[0] is the one interface in the XML. The registration keeps its own reference to
    // it, so the node can be released straight away.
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

// The insertion succeeds just for a name's first call, so three calls from ":1.42" add one to the
// idle count and its departure takes that one away.
void HelperService::noteClient(const std::string& name) {
    if (clients_.insert(name).second) idle_.begin();
}

// The signal arrives for every name that leaves the bus, including those that never called the
// helper; erase returns 0 for them and the idle count stays as it is.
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
    auto request = std::make_shared<Request>();
    request->invocation = invocation;
    request->sender = sender;
    GVariant* parameters = g_dbus_method_invocation_get_parameters(invocation);
    // Judged before anyone is asked: a request that could never be carried
    // out is answered at once and waits for nothing.
    if (method == installMethod) {
        GVariant* bytes = g_variant_get_child_value(parameters, 0);
        gsize size = 0;
        const void* data = g_variant_get_fixed_array(bytes, &size, 1);
        // The view points into the memory of bytes, so the request is decoded before that
        // reference is dropped.
        auto judged = judgedInstallRequest(std::string_view(static_cast<const char*>(data), size));
        g_variant_unref(bytes);
        if (!judged) {
            reply(invocation, judged.error());
            idle_.end();
            return;
        }
        request->install = std::move(*judged);
    } else {
        const gchar* name = nullptr;
        // "&s" borrows the string from the invocation's parameters; the request takes its own copy
        // below, because it outlives this method.
        g_variant_get(parameters, "(&s)", &name);
        if (!isValidQueueName(name)) {
            reply(invocation, {false, "Helper: invalid queue name."});
            idle_.end();
            return;
        }
        request->queueName = name;
    }

    // The bound is per user of the system, whatever number of connections
    // that user opens: the bus says whose the caller is.
    auto* lookup = new UserLookup{this, std::move(request)};
    g_dbus_connection_call(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixUser",
        g_variant_new("(s)", sender.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 25000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<UserLookup> lookup(static_cast<UserLookup*>(data));
            GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            // Other failures of the lookup, such as no answer within 25 seconds, are refused here
            // too. No waiting place has been taken yet, so finish is not called.
            if (!answer) {
                // A caller the bus does not know any more is no one to ask for.
                replyError(lookup->request->invocation, notAuthorizedError, "Not authorised to manage printer queues.");
                lookup->service->idle_.end();
                return;
            }
            guint32 uid = 0;
            g_variant_get(answer, "(u)", &uid);
            g_variant_unref(answer);
            lookup->service->admit(std::move(lookup->request), uid);
        },
        lookup);
}

void HelperService::admit(std::shared_ptr<Request> request, unsigned uid) {
    {
        std::lock_guard lock(waitingLock_);
        // Looking up a new uid inserts it with a count of 0. If the total bound then refuses the
        // request, the entry is erased again, so the map doesn't grow with refused users. With the
        // bounds of 4 and 16, one user's fifth request is refused, and four users with four
        // requests each leave no place for a fifth user.
        if (waitingByUser_[uid] >= maxWaitingPerUser || waiting_ >= maxWaiting) {
            if (waitingByUser_[uid] == 0) waitingByUser_.erase(uid);
            replyError(request->invocation, busyError,
                       "The helper has too many requests waiting; try again in a moment.");
            idle_.end();
            return;
        }
        ++waitingByUser_[uid];
        ++waiting_;
    }
    // finish needs the uid to give the place back to the user it was taken from.
    request->uid = uid;
    // Copied first, because the request is moved into the lambda in the same call that passes the
    // name.
    const std::string sender = request->sender;
    // mutable lets the lambda move its pointer on; that is sound because the callback runs once.
    authority_.check(sender, [this, request = std::move(request)](bool allowed) mutable {
        authorised(std::move(request), allowed);
    });
}

// Runs when the Authority has answered. The request keeps its waiting place through the queue
// change as well, so the bounds count running work and not just open questions.
void HelperService::authorised(std::shared_ptr<Request> request, bool allowed) {
    if (!allowed) {
        replyError(request->invocation, notAuthorizedError, "Not authorised to manage printer queues.");
        finish(*request);
        idle_.end();
        return;
    }
    // The tools can take minutes, so they run on the worker and leave the bus callbacks free. The
    // reply goes out before the place is released, and idle_.end() comes last so that the helper
    // stays alive until everything else is done.
    worker_->async([this, request = std::move(request)] {
        const HelperReply answer = request->install ? queues_.install(*request->install) : queues_.remove(request->queueName);
        reply(request->invocation, answer);
        finish(*request);
        idle_.end();
    });
}

// Must be called once for each request that admit counted. An entry that reaches zero is erased: a
// user with two requests goes from 2 to 1 and stays in the map, and the next call removes the
// entry.
void HelperService::finish(const Request& request) {
    std::lock_guard lock(waitingLock_);
    if (--waitingByUser_[request.uid] <= 0) waitingByUser_.erase(request.uid);
    --waiting_;
}

} // namespace brevanto::helper
