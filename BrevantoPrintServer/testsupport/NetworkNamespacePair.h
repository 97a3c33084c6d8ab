#pragma once
// "Another machine" for tests: two network namespaces made by the test and
// joined by a veth pair, the server's side at 198.51.100.1 and the client's
// at 198.51.100.2 (the documentation range, inside them only), with one
// thread living in each. Threads a side's thread starts inherit its
// namespace, so a listener's event loops started there live there too.
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/Dispatch.h"

namespace brevanto::server::testsupport {

class NetworkNamespacePair {
public:
    static constexpr const char* serverAddress = "198.51.100.1";
    static constexpr const char* clientAddress = "198.51.100.2";

    NetworkNamespacePair() = default;
    ~NetworkNamespacePair() { tearDown(); }
    NetworkNamespacePair(const NetworkNamespacePair&) = delete;
    NetworkNamespacePair& operator=(const NetworkNamespacePair&) = delete;

    // Call from a fixture's SetUp, then return when the test IsSkipped() or
    // HasFatalFailure(): it skips the test when not root or when namespaces
    // cannot be made here, and fails it when a later step fails. `tag`
    // (at most 4 characters) keeps the names of one test area apart from
    // another's; the process id keeps parallel runs apart.
    void setUp(const std::string& tag);
    // Stops both sides' threads and removes the namespaces; whatever lives
    // in them must be gone first.
    void tearDown();

    dispatch::SerialQueue& serverSide() { return *serverSide_; }
    dispatch::SerialQueue& clientSide() { return *clientSide_; }
    bool ready() const { return serverSide_ && clientSide_; }
    // The server side's name, for a program that is to run there.
    const std::string& serverNamespace() const { return nsServer_; }
    // The client's interface's MAC address, as the server's ARP table names it.
    const std::optional<std::string>& clientMAC() const { return clientMAC_; }

private:
    std::string nsServer_, nsClient_;
    bool made_ = false;
    std::optional<std::string> clientMAC_;
    std::unique_ptr<dispatch::SerialQueue> serverSide_, clientSide_;
};

} // namespace brevanto::server::testsupport
