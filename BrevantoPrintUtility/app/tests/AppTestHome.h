#pragma once
// The app's tests run on a home of their own: HOME, XDG_DATA_HOME (the
// configuration directory), XDG_CONFIG_HOME (the user defaults) and
// XDG_RUNTIME_DIR (the single-instance socket) all inside a temporary folder.
// Make it before the first QSettings or store is used: Qt keeps the config
// folder it saw first.
#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "BrevantoLocalisation/Translator.h"
#include "platform/files/Bundle.h"
#include "platform/testing/TempHome.h"

namespace brevanto::utility::test {

class AppTestHome {
public:
    AppTestHome()
        : config_("XDG_CONFIG_HOME", (home_.path() / ".config").string()),
          runtime_("XDG_RUNTIME_DIR", (home_.path() / "run").string()) {
        std::filesystem::create_directories(home_.path() / ".config");
        std::filesystem::create_directories(home_.path() / "run");
        ::chmod((home_.path() / "run").c_str(), 0700);
    }
    const std::filesystem::path& path() const { return home_.path(); }
    std::filesystem::path configurationDirectory() const { return home_.dataHome() / "Brevanto" / "BrevantoPrintColour"; }
    QString qpath() const { return QString::fromStdString(home_.path().string()); }

private:
    brevanto::test::TempHome home_;
    brevanto::test::ScopedEnv config_;
    brevanto::test::ScopedEnv runtime_;
};

// The app's own tables in the build tree.
inline files::Bundle appResources() {
    return *files::Bundle::open(std::filesystem::path(BREVANTO_UTILITY_RESOURCES));
}

// The translator as the app sets it up at start, in English.
inline void resetTranslator() {
    using localisation::AppLanguage;
    using localisation::Translator;
    Translator::reset();
    Translator::addSource(appResources());
    Translator::configure(AppLanguage::english, std::string("colour"));
}

} // namespace brevanto::utility::test
