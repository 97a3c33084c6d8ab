#pragma once
// Places a printer's icon in the root-owned icon folder. The folder is opened
// once without following a link and judged on that descriptor; the icon is
// written, owned and moved relative to it, so no link swapped in on the way
// can send root's write elsewhere.
#include <optional>
#include <string>

namespace brevanto::helper {

// None on success, else the reason for the log and the reply's note.
std::optional<std::string> installIcon(const std::string& folder, const std::string& fileName,
                                       const std::string& data);

// Deletes the queue's icons (its ".png" and ".icns") from the folder, when
// the folder is root's own; the rest is left as it is.
void removeIcons(const std::string& folder, const std::string& queueName);

} // namespace brevanto::helper
