// window_answer PID SECONDS: pings the X window of process PID the way a
// window manager does (_NET_WM_PING, which Qt answers from its main thread's
// event loop) every few milliseconds for SECONDS, then prints
//   window <ms> longest <ms> peak <KiB>
// the time from its start until the window was there, the longest time a
// ping waited for its answer (one still unanswered at the end counts to
// the end), and the process's peak resident size (VmHWM).
#include <xcb/xcb.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Interns the name, creating the atom if the server does not have it yet, and waits for the reply.
// XCB_ATOM_NONE stands for a failed request.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// Reads at most 64 values of a 32-bit property. A missing property, another type or another format
// gives an empty list, so callers need no separate error case.
std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    std::vector<std::uint32_t> out;
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 64), nullptr);
    if (reply && reply->format == 32) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The value length is in bytes: 8 bytes make two entries.
        out.assign(v, v + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
}

// Viewable means that the window and its ancestors are all mapped. A window destroyed since the
// tree was read gives no reply and counts as not viewable.
bool viewable(xcb_connection_t* c, xcb_window_t w) {
    auto* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool on = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return on;
}

// A mapped top-level window of `pid` that takes pings.
std::optional<xcb_window_t> findWindow(xcb_connection_t* c, xcb_window_t root, std::uint32_t pid, xcb_atom_t wmPid,
                                       xcb_atom_t protocols, xcb_atom_t ping) {
    // The search covers the root's direct children and stops at the first match; nullopt lets main
    // try again.
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return std::nullopt;
    std::optional<xcb_window_t> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        const xcb_window_t w = children[i];
        const auto pids = cardinals(c, w, wmPid, XCB_ATOM_CARDINAL);
        // An empty list is ruled out before its first entry is read, and the protocols are
        // requested only for a visible window of the right process.
        if (pids.empty() || pids[0] != pid || !viewable(c, w)) continue;
        const auto offered = cardinals(c, w, protocols, XCB_ATOM_ATOM);
        if (std::find(offered.begin(), offered.end(), ping) != offered.end()) found = w;
    }
    std::free(tree);
    return found;
}

// Gives -1 when the status file cannot be read or has no such field, as after the process has
// gone.
long peakKiB(std::uint32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_answer PID SECONDS\n");
        return 2;
    }
    const auto pid = std::uint32_t(std::strtoul(argv[1], nullptr, 10));
    // Fractions of a second count: "2.5" gives 2500 ms.
    const auto total = std::chrono::milliseconds(long(std::atof(argv[2]) * 1000));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "window_answer: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t wmPid = atom(c, "_NET_WM_PID"), protocols = atom(c, "WM_PROTOCOLS"), ping = atom(c, "_NET_WM_PING");
    // The answer goes to the root window.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Qt sends its answer to the root as a substructure event, so without this selection the
    // server would not deliver it here and each ping would wait until the end.
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const auto start = Clock::now();
    // The deadline covers the search too: a window found after 2 of 10 seconds leaves 8 for
    // pinging.
    const auto end = start + total;
    std::optional<xcb_window_t> window;
    while (!window && Clock::now() < end) {
        window = findWindow(c, root, pid, wmPid, protocols, ping);
        if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!window) {
        std::printf("window none longest - peak %ld\n", peakKiB(pid));
        return 1;
    }
    const auto shown = Clock::now();

    Clock::duration longest{};
    std::uint32_t serial = 0;
    while (Clock::now() < end) {
        ++serial;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = *window;
        event.type = protocols;
        event.data.data32[0] = ping;
        event.data.data32[1] = serial; // the timestamp field: tells the answers apart
        event.data.data32[2] = *window;
        // With an empty event mask the server delivers the message to the client that created the
        // window.
        xcb_send_event(c, 0, *window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(c);
        // Timing starts after the flush, once the ping has left the output buffer.
        const auto sent = Clock::now();
        bool answered = false;
        // One ping is outstanding at a time. The root selection also brings in unrelated window
        // events, which are read, freed and passed over.
        while (!answered && Clock::now() < end) {
            xcb_generic_event_t* e = xcb_poll_for_event(c);
            if (!e) {
                // A null event means either an empty queue or a lost connection; this check tells
                // them apart, so a dead display does not keep the loop polling.
                if (xcb_connection_has_error(c)) return 1;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            // The top bit marks events made by SendEvent, as answers are: 161 & 0x7f gives 33, the
            // client message code.
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
                // The answer is the ping sent back with its window field set to the root.
                // Comparing the serial keeps a late answer to an earlier ping from counting for
                // this one.
                answered = m->window == root && m->data.data32[0] == ping && m->data.data32[1] == serial;
            }
            std::free(e);
        }
        longest = std::max(longest, Clock::now() - sent);
        // Signal 0 delivers nothing and only tests whether the process can be signalled; once it
        // cannot, the results so far are printed.
        if (::kill(pid_t(pid), 0) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    using ms = std::chrono::milliseconds;
    std::printf("window %lld longest %lld peak %ld\n", (long long)std::chrono::duration_cast<ms>(shown - start).count(),
                (long long)std::chrono::duration_cast<ms>(longest).count(), peakKiB(pid));
    xcb_disconnect(c);
    return 0;
}
