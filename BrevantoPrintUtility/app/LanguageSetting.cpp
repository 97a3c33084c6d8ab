#include "BrevantoPrintUtility/app/LanguageSetting.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QVariant>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/app/UserDefaults.h"
#include "platform/text/PreferredLanguages.h"

namespace brevanto::utility {

using localisation::AppLanguage;
using localisation::Translator;

namespace {

AppLanguage storedLanguage() {
    const QVariant v = UserDefaults::value(LanguageSetting::languageKey);
    if (v.typeId() != QMetaType::QString) return AppLanguage::system;
    return AppLanguage::initRawValue(v.toString().toStdString()).value_or(AppLanguage::system);
}

// The name of Qt's own translation files for a language ("qtbase_de.qm").
QString qtLanguageName(AppLanguage language) {
    switch (language.value()) {
    case AppLanguage::simplifiedChinese: return QStringLiteral("zh_CN");
    case AppLanguage::brazilianPortuguese: return QStringLiteral("pt_BR");
    default: return QString::fromUtf8(language.rawValue().data(), static_cast<qsizetype>(language.rawValue().size()));
    }
}

} // namespace

LanguageSetting::LanguageSetting(QObject* parent) : QObject(parent), language_(storedLanguage()) {}

LanguageSetting::~LanguageSetting() = default;

LanguageSetting& LanguageSetting::shared() {
    static LanguageSetting* setting = new LanguageSetting(QCoreApplication::instance());
    return *setting;
}

void LanguageSetting::setPublishedLanguage(AppLanguage language) {
    language_ = language;
    Q_EMIT languageChanged();
}

void LanguageSetting::setLanguage(AppLanguage language) {
    setPublishedLanguage(language);
    UserDefaults::setValue(languageKey, QString::fromStdString(std::string(language.rawValue())));
    applyAppleLanguages();
}

void LanguageSetting::applyAppleLanguages() {
    const std::vector<std::string> preferred = systemLanguages();
    const AppLanguage resolved = language_.resolved(preferred);
    Translator::configure(resolved, Translator::edition());
    loadQtTranslations(resolved);
    // Numbers and dates the views format follow the interface language, the
    // same locale as every window's content has (LocalisedRoot).
    QLocale::setDefault(locale());
    if (language_ != AppLanguage::system)
        UserDefaults::setValue(languageListKey, QStringList{QString::fromStdString(std::string(language_.rawValue()))});
    else
        UserDefaults::remove(languageListKey);
}

void LanguageSetting::loadQtTranslations(AppLanguage resolved) {
    const QString name = resolved == AppLanguage::english ? QString() : qtLanguageName(resolved);
    if (name == qtTranslatorLanguage_ && (qtTranslator_ || name.isEmpty())) return;
    if (qtTranslator_) {
        QCoreApplication::removeTranslator(qtTranslator_.get());
        qtTranslator_.reset();
    }
    qtTranslatorLanguage_ = name;
    if (name.isEmpty()) return;
    auto translator = std::make_unique<QTranslator>();
    // Debian's qt6-translations-l10n: qtbase_<name>.qm holds the texts of
    // Qt's standard dialogs and buttons.
    if (!translator->load(QStringLiteral("qtbase_") + name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return;
    QCoreApplication::installTranslator(translator.get());
    qtTranslator_ = std::move(translator);
}

QLocale LanguageSetting::locale() const {
    const AppLanguage resolved = language_.resolved(systemLanguages());
    const std::string_view code = resolved.rawValue();
    const QLocale own(QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())));
    // The system's locale where it is of the interface language, so that
    // English in Britain keeps the 24-hour clock; a code that names its
    // country (pt-BR) takes that country's.
    const QLocale system = QLocale::system();
    const bool country = code.size() == 5 && code[2] == '-'; // "pt-BR"; "zh-Hans" names a script
    if (system.language() == own.language() && system.script() == own.script() &&
        (!country || system.territory() == own.territory()))
        return system;
    return own;
}

std::vector<std::string> LanguageSetting::systemLanguages() { return text::preferredLanguages(); }

} // namespace brevanto::utility
