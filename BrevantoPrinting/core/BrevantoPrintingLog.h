#pragma once
// The printing library's only log output: one process-wide hook that the host
// program points at its log once at start-up. The library never sets it and
// only calls it, with one complete message per call (no line end), each
// beginning with a bracketed area tag such as "[Generator]". With no handler
// set nothing is logged and nothing else changes.
//
// Reading and replacing are safe from any thread; the function itself must
// be safe to call from any thread, as generators run on the caller's thread.
#include <functional>
#include <string_view>

namespace brevanto::printing::BrevantoPrintingLog {

using Handler = std::function<void(std::string_view line)>;

// A copy of the current handler (empty when none is set).
Handler handler();
// Replaces the handler as a whole; an empty function clears it. The previous
// function is released (once no call running on another thread still uses it).
void setHandler(Handler handler);
// Calls the handler with `line` when one is set.
void log(std::string_view line);

} // namespace brevanto::printing::BrevantoPrintingLog
