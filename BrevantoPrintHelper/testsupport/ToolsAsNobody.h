#pragma once
// The queue tools run as the user "nobody" (setpriv), as the app runs them
// under a user's rights: they may not change queues of a cupsd that only
// root administers.
#include "BrevantoPrintHelper/request/QueueTools.h"

namespace brevanto::helper::testsupport {

class ToolsAsNobody : public QueueTools {
public:
    ToolResult run(const std::string& path, const std::vector<std::string>& args) override {
        std::vector<std::string> all = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", path};
        all.insert(all.end(), args.begin(), args.end());
        return inner_.run("/usr/bin/setpriv", all);
    }

private:
    ProcessQueueTools inner_;
};

} // namespace brevanto::helper::testsupport
