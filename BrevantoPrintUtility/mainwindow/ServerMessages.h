#pragma once
// The server writes its messages (a job's failure, an action's issue) in
// English into the history, where they stay as written. The app shows them
// in the interface language: a message that is a key of the tables as its
// translation, and one the server made from a pattern with a printer's
// address, a file or a type in it ("Connection type usb is not supported")
// as that pattern's translation with the same parts put back in.
#include <QString>

#include <string>
#include <string_view>

namespace brevanto::utility {

// `message` in the interface language; unchanged when neither it nor a
// pattern of the server's is in the tables.
QString serverMessageText(std::string_view message);

} // namespace brevanto::utility
