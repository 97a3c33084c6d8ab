#include "BrevantoPrintNotifier/Notifier.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <glib-unix.h>
#include <glib.h>
#include <optional>
#include <vector>

#include "BrevantoPrintNotifier/CommandLine.h"
#include "platform/notify/DesktopNotifications.h"
#include "platform/process/Process.h"
#include "shared-model/Edition.h"

namespace brevanto::notifier {

namespace {

// The freedesktop sound theme's name for a new message: the desktop's usual
// notification sound.
constexpr const char* soundName = "message-new-instant";

guint milliseconds(std::chrono::milliseconds d) {
    return static_cast<guint>(std::clamp<std::chrono::milliseconds::rep>(d.count(), 0, G_MAXUINT));
}

// A main loop on a context of its own, made the thread's default while it
// lives, so the bus connection opened meanwhile delivers its signals here.
class Loop {
public:
    Loop() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
        g_main_context_push_thread_default(context_);
    }
    ~Loop() {
        for (GSource* s : sources_) {
            g_source_destroy(s);
            g_source_unref(s);
        }
        g_main_context_pop_thread_default(context_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // The loop ends when `delay` has passed, first calling `before`.
    void endAfter(std::chrono::milliseconds delay, std::function<void()> before = {}) {
        attach(g_timeout_source_new(milliseconds(delay)), std::move(before));
    }
    void endOnSignal(int signal, std::function<void()> before) {
        attach(g_unix_signal_source_new(signal), std::move(before));
    }
    void run() { g_main_loop_run(loop_); }
    void quit() { g_main_loop_quit(loop_); }

private:
    struct Ending {
        Loop* loop;
        std::function<void()> before;
    };
    void attach(GSource* source, std::function<void()> before) {
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                auto* ending = static_cast<Ending*>(data);
                if (ending->before) ending->before();
                ending->loop->quit();
                return G_SOURCE_REMOVE;
            },
            new Ending{this, std::move(before)}, [](gpointer data) { delete static_cast<Ending*>(data); });
        g_source_attach(source, context_);
        sources_.push_back(source);
    }

    GMainContext* context_;
    GMainLoop* loop_;
    std::vector<GSource*> sources_;
};

} // namespace

int Notifier::run(std::span<const std::string> arguments) const {
    Loop loop;
    const auto request = readCommandLine(arguments);
    if (!request) {
        loop.endAfter(options_.missingArgumentsWait);
        loop.run();
        return 0;
    }

    auto opened = notify::NotificationSession::open();
    if (!opened) return notify::noNotificationServiceStatus;
    notify::NotificationSession& session = **opened;

    // Only a click on one of the app's own links does anything, and only a
    // service with actions reports clicks: any other notification ends like
    // one without a link.
    const bool clickable = request->link && isAppLink(*request->link) && session.hasCapability("actions");
    notify::DesktopNotification notification{std::string(model::Edition::displayName), request->title, request->body};
    notification.soundName = soundName;
    if (clickable) notification.actions = {{"default", ""}};

    std::optional<std::uint32_t> shown;
    if (clickable) {
        // Heard before posting, so nothing the service says about it is
        // missed; events wait in the loop until it runs, when `shown` is set.
        session.listen({
            .actionInvoked =
                [&](std::uint32_t id, std::string_view action) {
                    if (id != shown) return;
                    if (action == "default") (void)process::launchDetached({options_.app.string(), *request->link});
                    loop.quit();
                },
            .closed =
                [&](std::uint32_t id, std::uint32_t) {
                    if (id == shown) loop.quit();
                },
            .disconnected = [&] { loop.quit(); },
        });
    }
    const auto posted = session.post(notification);
    if (!posted || !clickable) {
        loop.endAfter(options_.postedWait);
        loop.run();
        return 0;
    }
    shown = *posted;
    // Once the notifier is gone a click does nothing: the notification goes too.
    auto withdraw = [&] { session.close(*shown); };
    loop.endAfter(options_.linkWait, withdraw);
    if (options_.endOnTerminationSignals) {
        loop.endOnSignal(SIGTERM, withdraw);
        loop.endOnSignal(SIGINT, withdraw);
    }
    loop.run();
    return 0;
}

std::filesystem::path appBesideProgram() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return {};
    return self.parent_path() / "BrevantoPrintUtility";
}

} // namespace brevanto::notifier
