#pragma once
// A cupsd of the test's own, on a socket in a temporary folder, with file:
// device URIs allowed and queue administration for root only (others are
// refused as on a real system). While it lives CUPS_SERVER points at it, so
// lpadmin, lpstat, lp and libcups in this process and its children use it.
#include <string>
#include <vector>

#include "platform/testing/TempHome.h"
#include "platform/testing/TestChild.h"

namespace brevanto::helper::testsupport {

class PrivateCupsd {
public:
    PrivateCupsd();
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    bool running() const { return running_; }
    const std::string& socket() const { return socket_; }
    std::string errorLog() const;

    // The output of a CUPS client tool run against it (standard error too),
    // and its exit status.
    std::pair<int, std::string> tool(const std::vector<std::string>& argv) const;
    // `lpoptions -p QUEUE -l`: its options with their choices, the default
    // marked with "*". Asked over the loopback port, where lpoptions finds
    // the queue's PPD (over the socket it cannot).
    std::string options(const std::string& queue) const;
    // The queue's device URI, empty when the queue does not exist.
    std::string deviceURI(const std::string& queue) const;
    // The queue names it has.
    std::vector<std::string> queues() const;

private:
    test::TempDir dir_;
    test::TestChild daemon_;
    bool running_ = false;
    std::string socket_;
    int port_ = 0;
    std::optional<test::ScopedEnv> env_;
};

} // namespace brevanto::helper::testsupport
