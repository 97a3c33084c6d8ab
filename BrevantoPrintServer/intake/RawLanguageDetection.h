#pragma once
// Which command language a raw file from a watched folder or the inbox is
// written in: first from its extension, then, for print-to-file and text
// files, from its first commands. Only the three languages the raw-label
// interpreters read are recognised: ZPL, EPL and TSPL.
#include <optional>
#include <string>
#include <string_view>

namespace brevanto::server {

// The extension's language: "zpl" → "ZPL"; "epl", "epl2" → "EPL"; "tspl",
// "tsc", "tspl2" → "TSPL"; "prn", "txt" → "AUTO" (the content decides);
// anything else, upper case included (callers lower-case first), → none.
std::optional<std::string> rawLanguageForExtension(std::string_view extension);

// "ZPL", "EPL", "TSPL" or none, from how the text begins (white space and
// letter case aside): "^XA", or "^" with an "^XZ" further on, is ZPL; "SIZE",
// "CLS" or "GAP" is TSPL; a first line of just "N" is EPL.
std::optional<std::string> rawLanguageForContent(std::string_view text);

// A raw file's bytes as UTF-8 text: unchanged when they are valid UTF-8,
// else read as ISO Latin-1 (the legacy encoding of label files), which never
// fails.
std::string rawFileText(std::string_view bytes);

} // namespace brevanto::server
