#include "BrevantoPrintUtility/settings/GeneralSettingsController.h"

#include "BrevantoLocalisation/AppLanguage.h"
#include "BrevantoPrintUtility/app/AppDelegate.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/UpdaterModel.h"
#include "BrevantoPrintUtility/settings/SettingWrite.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

using localisation::AppLanguage;

GeneralSettingsController::GeneralSettingsController(model::ConfigStore& store, LanguageSetting& language,
                                                     UpdaterModel& updates, QObject* parent)
    : QObject(parent), store_(store), language_(language), updates_(updates), appearance_(AppAppearance::stored()) {
    connect(&updates_, &UpdaterModel::canCheckChanged, this, &GeneralSettingsController::updatesChanged);
    connect(&updates_, &UpdaterModel::automaticChecksChanged, this, &GeneralSettingsController::updatesChanged);
    connect(&updates_, &UpdaterModel::lastCheckedChanged, this, &GeneralSettingsController::updatesChanged);
}

void GeneralSettingsController::load() {
    const auto doc = store_.documentView();
    bonjour_ = doc->bonjourSharingEnabled;
    airPrint_ = doc->airPrintEnabled;
    Q_EMIT sharingChanged();
}

void GeneralSettingsController::setBonjourSharingEnabled(bool on) {
    if (on == bonjour_) return;
    bonjour_ = on;
    if (!on) airPrint_ = false;
    saveSharing();
    Q_EMIT sharingChanged();
}

void GeneralSettingsController::setAirPrintEnabled(bool on) {
    if (!bonjour_ || on == airPrint_) return;
    airPrint_ = on;
    saveSharing();
    Q_EMIT sharingChanged();
}

void GeneralSettingsController::saveSharing() {
    const bool bonjour = bonjour_, airPrint = airPrint_;
    if (noteSettingWrite(documentProblem_, writeSetting(store_, [&] { return store_.setSharing(bonjour, airPrint); })))
        Q_EMIT documentProblemChanged();
}

void GeneralSettingsController::chooseAppearance(AppAppearance appearance) {
    if (appearance == appearance_) return;
    appearance_ = appearance;
    AppAppearance::apply(true, appearance);
    Q_EMIT appearanceChanged();
}

QStringList GeneralSettingsController::languageOptions() {
    QStringList out;
    for (AppLanguage l : AppLanguage::allCases()) out << QString::fromStdString(l.nativeName());
    return out;
}

QString GeneralSettingsController::languageSelection() const {
    return QString::fromStdString(language_.language().nativeName());
}

void GeneralSettingsController::chooseLanguage(const QString& title) {
    for (AppLanguage l : AppLanguage::allCases()) {
        if (QString::fromStdString(l.nativeName()) != title) continue;
        language_.setLanguage(l);
        return;
    }
}

bool GeneralSettingsController::automaticChecks() const { return updates_.automaticChecks(); }

void GeneralSettingsController::setAutomaticChecks(bool on) { updates_.setAutomaticChecks(on); }

bool GeneralSettingsController::canCheckForUpdates() const { return updates_.canCheck(); }

QString GeneralSettingsController::updateStatusText() const {
    const auto& last = updates_.lastChecked();
    if (!last) return localised("Never checked for updates");
    const QLocale locale = language_.locale();
    const QString date = locale.toString(last->toLocalTime().date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                         locale.toString(last->toLocalTime().time(), QLocale::ShortFormat);
    return localised("Last checked: %@", date.toStdString());
}

void GeneralSettingsController::checkForUpdates() {
    AppDelegate* delegate = AppDelegate::shared();
    if (!delegate) return;
    if (SoftwareUpdater* updater = delegate->updaterController().updater()) updater->checkForUpdates();
}

} // namespace brevanto::utility
