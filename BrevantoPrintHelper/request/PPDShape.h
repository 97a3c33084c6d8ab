#pragma once
// The shape of the PPD files this system writes, as the helper accepts them.
// A PPD reaches root's lpadmin, and keywords such as *cupsFilter or
// *FoomaticRIPCommandLine make the print service run programs, so the helper
// takes only the keywords the generator writes, with the one pass-through
// filter line, and nothing else.
#include <string>
#include <string_view>

namespace brevanto::helper {

// The one filter line of our PPDs: PDF passes to the device unchanged.
inline constexpr std::string_view passThroughFilterLine = "*cupsFilter2: \"application/pdf application/pdf 0 -\"";

// True for a PPD of our shape: valid UTF-8 of at most maxPPDBytes whose
// characters are all in Latin-1 (the encoding it declares), lines ended by
// LF, starting with the PPD-Adobe line, each line empty, a comment, "*End",
// or a statement of one of the generator's keywords read by the PPD grammar
// (keyword, option keyword, translation string, value), whose quoted value
// may go on over later lines that do not start with "*" and is closed in
// the end.
bool isAcceptedPPD(std::string_view text);

// The bytes of the PPD file: the UTF-8 text in Latin-1, the encoding the file
// declares. A character outside Latin-1 becomes "?".
std::string ppdFileBytes(std::string_view utf8);

} // namespace brevanto::helper
