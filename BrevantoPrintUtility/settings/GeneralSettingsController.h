#pragma once
// The General tab's state: the appearance, the interface language and the
// two sharing flags of printers.json. The flags are
// read each time the tab is shown and written at once on every switch, with
// the rule that Bonjour off forces AirPrint off.
#include <QObject>
#include <QString>
#include <QStringList>

#include "BrevantoPrintUtility/app/AppAppearance.h"

namespace brevanto::model {
class ConfigStore;
}

namespace brevanto::utility {

class LanguageSetting;

class GeneralSettingsController : public QObject {
    Q_OBJECT
public:
    GeneralSettingsController(model::ConfigStore& store, LanguageSetting& language, QObject* parent = nullptr);

    // The document's flags, as the tab is shown.
    void load();

    bool bonjourSharingEnabled() const { return bonjour_; }
    bool airPrintEnabled() const { return airPrint_; }
    // AirPrint can be switched only while Bonjour sharing is on.
    bool airPrintSwitchable() const { return bonjour_; }
    void setBonjourSharingEnabled(bool on);
    void setAirPrintEnabled(bool on);

    AppAppearance appearance() const { return appearance_; }
    // Stores and applies a different appearance; the current one is left.
    void chooseAppearance(AppAppearance appearance);

    // The native name of every language, "System" (translated) first.
    static QStringList languageOptions();
    QString languageSelection() const;
    // The first language whose native name is `title`; others are ignored.
    void chooseLanguage(const QString& title);

    // Set when a switch could not be saved because printers.json does not
    // read; empty otherwise.
    const QString& documentProblem() const { return documentProblem_; }

Q_SIGNALS:
    void sharingChanged();
    void appearanceChanged();
    void documentProblemChanged();

private:
    void saveSharing();

    model::ConfigStore& store_;
    LanguageSetting& language_;
    bool bonjour_ = false;
    bool airPrint_ = false;
    AppAppearance appearance_;
    QString documentProblem_;
};

} // namespace brevanto::utility
