#pragma once
// Where delivery's log lines go: the server log, unless a caller (a test)
// collects them itself.
#include <functional>
#include <string>

namespace brevanto::server {

using LogFunction = std::function<void(const std::string& line)>;

// Writes each line to the server log.
LogFunction serverLogFunction();

// The given function, or the server log when it is empty.
inline LogFunction orServerLog(LogFunction f) { return f ? std::move(f) : serverLogFunction(); }

} // namespace brevanto::server
