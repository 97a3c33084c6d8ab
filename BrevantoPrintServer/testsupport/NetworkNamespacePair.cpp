/*
 * Builds two joined network namespaces by running the ip tool, then moves one queue thread into
 * each. The steps depend on each other: namespaces first, then the veth pair between them,
 * addresses, links up, and the threads last. Teardown goes the other way, threads before
 * namespaces.
 */
#include "BrevantoPrintServer/testsupport/NetworkNamespacePair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <utility>
#include <vector>

#include "BrevantoPrintServer/ipp/DeviceIdentity.h"
#include "platform/process/Process.h"
#include "platform/testing/MDNSNamespace.h"
#include "platform/testing/TempHome.h"
#include "platform/text/Numbers.h"

namespace brevanto::server::testsupport {
namespace {

// The output is handed over even when the command failed; the result is true only for a successful
// exit within 10 seconds.
bool run(const std::vector<std::string>& argv, std::string* output = nullptr) {
    process::RunOptions o;
    o.timeLimit = std::chrono::seconds(10);
    auto r = process::run(argv, o);
    if (r && output) *output = r->output;
    return r && r->succeeded();
}

} // namespace

void NetworkNamespacePair::setUp(const std::string& tag) {
    if (!test::isRoot()) GTEST_SKIP() << "network namespaces need root";
    const std::string id = numbers::toString(static_cast<std::int64_t>(::getpid()));
    nsServer_ = "brv-" + tag + "-s" + id;
    nsClient_ = "brv-" + tag + "-c" + id;
    // Linux allows 15 characters in an interface name. A tag of four and a process id of seven
    // digits give 1 + 4 + 1 + 7 = 13.
    const std::string vs = "v" + tag + "s" + id, vc = "v" + tag + "c" + id;
    if (!run({"ip", "netns", "add", nsServer_})) GTEST_SKIP() << "cannot create network namespaces here";
    // Set as soon as one namespace exists, so that tearDown still removes it when a later step
    // fails and returns early.
    made_ = true;
    ASSERT_TRUE(run({"ip", "netns", "add", nsClient_}));
    ASSERT_TRUE(
        run({"ip", "link", "add", vs, "netns", nsServer_, "type", "veth", "peer", "name", vc, "netns", nsClient_}));
    ASSERT_TRUE(run({"ip", "-n", nsServer_, "addr", "add", std::string(serverAddress) + "/24", "dev", vs}));
    ASSERT_TRUE(run({"ip", "-n", nsClient_, "addr", "add", std::string(clientAddress) + "/24", "dev", vc}));
    for (const auto& [ns, dev] : {std::pair{nsServer_, vs}, std::pair{nsClient_, vc}}) {
        ASSERT_TRUE(run({"ip", "-n", ns, "link", "set", dev, "up"}));
        ASSERT_TRUE(run({"ip", "-n", ns, "link", "set", "lo", "up"}));
    }
    std::string link;
    ASSERT_TRUE(run({"ip", "-n", nsClient_, "-br", "link", "show", "dev", vc}, &link));
    clientMAC_ = ipp::macFromARPOutput(link);
    ASSERT_TRUE(clientMAC_) << link;

    auto server = std::make_unique<dispatch::SerialQueue>("test.ns.server");
    auto client = std::make_unique<dispatch::SerialQueue>("test.ns.client");
    // Entering a namespace moves the calling thread alone, so it has to happen on the queue's own
    // thread.
    ASSERT_TRUE(server->sync([&] { return test::enterNetworkNamespace(nsServer_); }));
    ASSERT_TRUE(client->sync([&] { return test::enterNetworkNamespace(nsClient_); }));
    // Stored after both threads have entered, so ready() stays false after a partial setup.
    serverSide_ = std::move(server);
    clientSide_ = std::move(client);
}

void NetworkNamespacePair::tearDown() {
    // A namespace lives on while a thread is inside it, even once its name is deleted, so the
    // threads go first.
    serverSide_.reset();
    clientSide_.reset();
    if (made_) {
        run({"ip", "netns", "del", nsServer_});
        run({"ip", "netns", "del", nsClient_});
        made_ = false;
    }
}

} // namespace brevanto::server::testsupport
