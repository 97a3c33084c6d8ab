#pragma once
// The server writes its messages (a job's failure, an action's issue, a
// mail server's answer) in English into the history, where they stay as
// written. The app shows them as sentences in the interface language: a
// message that is a key of the tables as its translation; one the server
// made from a pattern with a printer's address, a file or a type in it
// ("Connection type usb is not supported") as that pattern's translation
// with the same parts put back in; and a lower-case fragment of a delivery
// step ("queue “raw”: the printer refused it (code 1)") or curl's own words
// as the sentence that says what went wrong, a library's English detail
// after it where it helps.
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace brevanto::utility {

// Where a message was recorded: a job's own (what its delivery or
// conversion ran into), or an action's issue, whose detail may be a script's
// or a mail program's own words, never read as a printer's.
enum class ServerTextSource { job, actionIssue };

// `message` in the interface language; unchanged when neither it nor a
// pattern of the server's is in the tables.
QString serverMessageText(std::string_view message, ServerTextSource source = ServerTextSource::job);
// The same, or nothing when the message is none the app knows.
std::optional<QString> knownServerMessageText(std::string_view message,
                                              ServerTextSource source = ServerTextSource::job);

} // namespace brevanto::utility
