/*
 * Keeps a copy of the two sharing flags between the store and the listeners of its signals. load()
 * fills the copy; the setters change it first, write both flags in one call and then emit
 * sharingChanged, so a listener already reads the new values. A chosen appearance is applied at
 * once, while a chosen language goes to the LanguageSetting with no signal from here.
 */
#include "BrevantoPrintUtility/settings/GeneralSettingsController.h"

#include "BrevantoLocalisation/AppLanguage.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/settings/SettingWrite.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

using localisation::AppLanguage;

GeneralSettingsController::GeneralSettingsController(model::ConfigStore& store, LanguageSetting& language,
                                                     QObject* parent)
    : QObject(parent), store_(store), language_(language), appearance_(AppAppearance::stored()) {}

void GeneralSettingsController::load() {
    const auto doc = store_.documentView();
    bonjour_ = doc->bonjourSharingEnabled;
    airPrint_ = doc->airPrintEnabled;
    Q_EMIT sharingChanged();
}

// With both flags on, switching Bonjour off saves (false, false). Switching it on again saves
// (true, false), so AirPrint stays off until it is chosen again.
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

// The flags in memory are not put back when the write fails; the next load() takes them from the
// document again.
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

} // namespace brevanto::utility
