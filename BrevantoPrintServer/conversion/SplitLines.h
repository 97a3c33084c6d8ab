#pragma once
// Lines of a command file, for the raw-language detection of the intake and
// the raw-label interpreters: a line ends at every line feed and at every
// carriage return, so CR LF, CR and LF files all read alike.
#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

namespace brevanto::server {

// The pieces between separators, in order; the separators belong to no
// piece. With `dropEmpty`, empty pieces are left out and do not count
// towards `maxSplits`. After `maxSplits` pieces the rest of the text behind
// the separator that ended the last of them, separators included, is the
// final piece. The views point into `text`.
std::vector<std::string_view> splitLines(std::string_view text,
                                         std::size_t maxSplits = std::numeric_limits<std::size_t>::max(),
                                         bool dropEmpty = true);

} // namespace brevanto::server
