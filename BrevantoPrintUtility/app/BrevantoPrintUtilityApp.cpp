#include "BrevantoPrintUtility/app/BrevantoPrintUtilityApp.h"

#include <QApplication>
#include <QStyleFactory>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintServer/history/PrintingLogHook.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/WheelFocusGuard.h"

namespace brevanto::utility {

void BrevantoPrintUtilityApp::init(const files::Bundle& appBundle) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    WheelFocusGuard::install();
    localisation::Translator::addSource(appBundle);
    localisation::Translator::configure(localisation::Translator::language(), std::string(edition));
    LanguageSetting::shared().applyAppleLanguages();
    server::installPrintingLogHook();
}

} // namespace brevanto::utility
