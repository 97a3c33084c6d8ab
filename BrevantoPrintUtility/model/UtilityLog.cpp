#include "BrevantoPrintUtility/model/UtilityLog.h"

#include <cstdio>
#include <string>

namespace brevanto::utility {

void utilityLog(std::string_view line) {
    // One write per line, so lines of two threads never interleave.
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace brevanto::utility
