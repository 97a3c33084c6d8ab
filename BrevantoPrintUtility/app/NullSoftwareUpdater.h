#pragma once
// The updater on Debian: the app is updated by the package manager, so this
// updater can never check, never downloads and never runs anything. It keeps
// only the automatic-checks setting, under the user default "automaticChecks",
// for the settings window to show.
#include "BrevantoPrintUtility/app/SoftwareUpdater.h"

#include <QString>

namespace brevanto::utility {

class NullSoftwareUpdater final : public SoftwareUpdater {
    Q_OBJECT
public:
    static inline const QString automaticChecksKey = QStringLiteral("automaticChecks");

    using SoftwareUpdater::SoftwareUpdater;

    bool canCheckForUpdates() const override { return false; }
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    std::optional<QDateTime> lastUpdateCheckDate() const override { return std::nullopt; }
    void checkForUpdates() override {}
};

} // namespace brevanto::utility
