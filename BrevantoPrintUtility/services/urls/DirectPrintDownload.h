#pragma once
// The download of a "bvprint" URL's document: http and https only
// (redirects too), with libcurl, into a private file of the temporary
// folder. A transfer that fails or answers with a status outside 2xx gives
// no file at all: an error page must never be printed.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace brevanto::utility {

struct DownloadFailure {
    std::string description;
};

// Blocks until the transfer ends; the downloaded file (mode 0600) in `folder`.
std::expected<std::filesystem::path, DownloadFailure> downloadDocument(const std::string& address,
                                                                       const std::filesystem::path& folder);

// Where a downloaded document goes: "bvprint-<UUID>.<extension>" in `folder`,
// the extension that of the address's last path component, or "dat" when it
// has none or one that is not a few letters and digits (it becomes part of
// a file name, so nothing else of the address may reach it).
std::filesystem::path downloadDestination(std::string_view address, const std::filesystem::path& folder);

// The user's temporary folder ($TMPDIR, else /tmp), where the server takes
// a downloaded document for one of the handler's own.
std::filesystem::path temporaryFolder();

} // namespace brevanto::utility
