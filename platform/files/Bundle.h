#pragma once
// Folders of read-only resources shipped with the programs (translation
// tables, symbol maps): the stand-in for resource bundles. An installed
// program at <prefix>/bin finds its resources in <prefix>/share/brevanto-print;
// BREVANTO_RESOURCES names another folder instead, so tests can bring their own.
#include <filesystem>
#include <optional>
#include <string_view>

namespace brevanto::files {

class Bundle {
public:
    // The bundle at `folder` when it is a directory. Its resources are the
    // folder itself.
    static std::optional<Bundle> open(const std::filesystem::path& folder);

    // The running program: its own folder is the executable's folder; its
    // resources folder is $BREVANTO_RESOURCES when set and not empty, else
    // <executable's folder>/../share/brevanto-print.
    static Bundle main();

    const std::filesystem::path& bundlePath() const { return bundlePath_; }
    const std::filesystem::path& resourcePath() const { return resourcePath_; }

    // <resources>/<subdirectory>/<name>.<extension> when it is a regular file
    // (no subdirectory: the resources folder itself).
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view extension,
                                                         std::optional<std::string_view> subdirectory = {}) const;

    friend bool operator==(const Bundle&, const Bundle&) = default;

private:
    Bundle(std::filesystem::path bundlePath, std::filesystem::path resourcePath)
        : bundlePath_(std::move(bundlePath)), resourcePath_(std::move(resourcePath)) {}
    std::filesystem::path bundlePath_;
    std::filesystem::path resourcePath_;
};

// The folder of the running executable (from /proc/self/exe); the current
// folder when that cannot be read.
std::filesystem::path executableDirectory();

// $BREVANTO_RESOURCES when set and not empty.
std::optional<std::filesystem::path> resourceOverride();

} // namespace brevanto::files
