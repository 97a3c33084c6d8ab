/*
 * One pass cuts the text into views at CR or LF, stopping once enough pieces have been added.
 */
#include "BrevantoPrintServer/conversion/SplitLines.h"

namespace brevanto::server {

std::vector<std::string_view> splitLines(std::string_view text, std::size_t maxSplits, bool dropEmpty) {
    std::vector<std::string_view> pieces;
    if (maxSplits == 0 || text.empty()) {
        if (!(text.empty() && dropEmpty)) pieces.push_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        // In "a\r\nb" the LF directly follows the CR, so i == start and the empty piece between
        // them is dropped.
        const bool added = !(dropEmpty && i == start);
        if (added) pieces.push_back(text.substr(start, i - start));
        start = i + 1;
        if (added && pieces.size() == maxSplits) break;
    }
    if (start != text.size() || !dropEmpty) pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace brevanto::server
