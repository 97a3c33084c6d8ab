#pragma once
// The chosen interface language: follow the system, or one of the eleven
// languages. One shared instance on the main thread; every window's
// LocalisedRoot and the settings window observe it. Stored under the user
// default "appLanguage" by its raw value; "AppleLanguages" holds the app's
// own one-element language list while a language is chosen.
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>
#include <string>
#include <vector>

#include "BrevantoLocalisation/AppLanguage.h"

namespace brevanto::utility {

class LanguageSetting : public QObject {
    Q_OBJECT
public:
    static inline const QString languageKey = QStringLiteral("appLanguage");
    static inline const QString languageListKey = QStringLiteral("AppleLanguages");

    // Created on first use, from "appLanguage" (`system` when missing or no
    // raw value); nothing is written or applied then.
    static LanguageSetting& shared();

    localisation::AppLanguage language() const { return language_; }
    // Only the published value: nothing is stored or applied.
    void setPublishedLanguage(localisation::AppLanguage language);

    // The user's choice: publishes, stores "appLanguage", then applies.
    void setLanguage(localisation::AppLanguage language);
    // Hands the resolved language to the translator (keeping its edition),
    // loads Qt's own texts for it, and writes or removes "AppleLanguages".
    void applyAppleLanguages();

    // The locale of the interface language (for `system` the first preferred
    // language the app offers, else English): the system's locale where that
    // is of the same language (and country, for pt-BR), else the language's
    // own. The views' numbers, dates and times all follow it.
    QLocale locale() const;
    // The system's preferred language codes (LANGUAGE, then LC_ALL,
    // LC_MESSAGES or LANG); the app's own "AppleLanguages" never counts.
    static std::vector<std::string> systemLanguages();

    explicit LanguageSetting(QObject* parent = nullptr);
    ~LanguageSetting() override;

Q_SIGNALS:
    // The published language changed (or was set again).
    void languageChanged();

private:
    void loadQtTranslations(localisation::AppLanguage resolved);

    localisation::AppLanguage language_ = localisation::AppLanguage::system;
    std::unique_ptr<QTranslator> qtTranslator_;
    QString qtTranslatorLanguage_;
};

} // namespace brevanto::utility
