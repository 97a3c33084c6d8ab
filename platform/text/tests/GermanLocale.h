#pragma once
// A German locale for the tests that must see numbers printed while one is
// in force. The machine need not have one installed: it is compiled from
// the locale sources (Debian's "locales") into a folder of the test's own,
// which LOCPATH points setlocale at while this object lives.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"

namespace brevanto::test {

class GermanLocale {
public:
    static constexpr const char* name = "de_DE.UTF-8";

    GermanLocale() {
        const auto built = process::run({"localedef", "-i", "de_DE", "-f", "UTF-8", (folder_.path() / name).string()});
        if (!built) {
            error_ = built.error().message;
        } else if (!built->succeeded()) {
            error_ = "localedef failed: " + built->errorOutput;
        } else {
            path_.emplace("LOCPATH", folder_.path().string());
        }
    }
    // Empty when the locale was built; what went wrong otherwise.
    const std::string& error() const { return error_; }

    // setlocale(LC_ALL) to it; false when it cannot be chosen.
    bool select() const { return error_.empty() && std::setlocale(LC_ALL, name) != nullptr; }

private:
    TempDir folder_;
    std::optional<ScopedEnv> path_;
    std::string error_;
};

} // namespace brevanto::test
