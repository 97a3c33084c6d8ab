#pragma once
// The app's own tagged lines ("[ConfigExporter] …"): one line each on
// standard output, flushed at once so that a line is never lost in a buffer
// when the app ends. Any thread.
#include <string_view>

namespace brevanto::utility {

void utilityLog(std::string_view line);

} // namespace brevanto::utility
