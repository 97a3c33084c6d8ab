#pragma once
// What the app shell asks of the print server's agent: registration at launch
// and the Server menu's restart and repair. The services layer provides it
// (AppDelegate::setServerAgent); without one the launch skips registration
// and the menu's two commands stay disabled.
#include <QString>

#include <functional>

namespace brevanto::utility {

class ServerAgent {
public:
    virtual ~ServerAgent() = default;
    // Registers the agent off the main thread (systemctl --user may take its
    // time-out to answer); `done` gets the status message that the launch
    // logs after "[ServerManager] ", on the main thread.
    virtual void registerAgent(std::function<void(const QString& message)> done) = 0;
    virtual void restartServer() = 0;
    virtual void repairServer() = 0;
};

} // namespace brevanto::utility
