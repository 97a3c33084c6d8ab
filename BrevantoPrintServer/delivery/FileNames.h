#pragma once
// Names of the files the print road writes (PDF copies, RawToFile outputs),
// and the one way they are written: as new files that never replace one
// already there.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/Files.h"

namespace brevanto::server {

// A file-name stem from a printer's name: every character that is not a
// letter, mark or digit of any script and not "-", "_", " " or "." becomes
// "_" (one per code point; an invalid byte counts as one). Empty, or only
// blanks and tabs: "PrintJob". Leading and trailing spaces stay.
std::string sanitizedFileName(std::string_view text);

// The text without blanks and tabs at either end.
std::string trimmedBlanks(std::string_view text);

// Only the letters, marks and digits, in order.
std::string keepAlphanumerics(std::string_view text);

// Local time as "yyyyMMdd-HHmmss".
std::string fileTimestamp(std::chrono::system_clock::time_point time);

// Creates `folder`/`stem``extension` (extension with its dot) with the bytes.
// A name already taken gets a counter: stem-2.ext, stem-3.ext, … so two jobs
// within the same second never overwrite each other. Returns the file name
// written; on failure nothing is left behind.
std::expected<std::string, files::FileError> writeNewFile(const std::filesystem::path& folder, std::string_view stem,
                                                     std::string_view extension,
                                                     std::span<const std::uint8_t> bytes);

} // namespace brevanto::server
