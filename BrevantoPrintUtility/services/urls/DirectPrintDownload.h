#pragma once
// The download of a "bvprint" URL's document: http and https only
// (redirects too), with libcurl, into a private file of the temporary
// folder. A transfer that fails or answers with a status outside 2xx gives
// no file at all: an error page must never be printed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace brevanto::utility {

struct DownloadFailure {
    std::string description;
};

// What one download may take. The size counts the document as it arrives
// after any content encoding is undone, so a small gzip body that expands
// past it fails as soon as it has.
struct DownloadLimits {
    // As much as the server takes of a file dropped into a watched folder.
    std::uintmax_t maxBytes = std::uintmax_t(256) << 20;
    std::chrono::milliseconds timeLimit = std::chrono::minutes(10);
    // Set from another thread, the transfer ends at once as failed.
    const std::atomic<bool>* cancelled = nullptr;
};

// Blocks until the transfer ends; the downloaded file (mode 0600) in `folder`.
// A failure leaves no file behind.
std::expected<std::filesystem::path, DownloadFailure> downloadDocument(const std::string& address,
                                                                       const std::filesystem::path& folder,
                                                                       const DownloadLimits& limits = {});

// Where a downloaded document goes: "bvprint-<UUID>.<extension>" in `folder`,
// the extension that of the address's last path component, or "dat" when it
// has none or one that is not a few letters and digits (it becomes part of
// a file name, so nothing else of the address may reach it).
std::filesystem::path downloadDestination(std::string_view address, const std::filesystem::path& folder);

// The user's temporary folder ($TMPDIR, else /tmp), where the server takes
// a downloaded document for one of the handler's own.
std::filesystem::path temporaryFolder();

} // namespace brevanto::utility
