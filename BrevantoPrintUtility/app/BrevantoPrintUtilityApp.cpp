#include "BrevantoPrintUtility/app/BrevantoPrintUtilityApp.h"

#include <QApplication>
#include <QStyleFactory>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintServer/history/PrintingLogHook.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/DialogConventions.h"
#include "BrevantoPrintUtility/app/WheelFocusGuard.h"
#include "shared-model/Edition.h"

namespace brevanto::utility {

void BrevantoPrintUtilityApp::init(const files::Bundle& appBundle) {
    QApplication::setApplicationDisplayName(QString::fromUtf8(model::Edition::displayName.data(),
                                                              qsizetype(model::Edition::displayName.size())));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    WheelFocusGuard::install();
    DialogConventions::install();
    localisation::Translator::addSource(appBundle);
    localisation::Translator::configure(localisation::Translator::language(), std::string(edition));
    LanguageSetting::shared().applyAppleLanguages();
    server::installPrintingLogHook();
}

} // namespace brevanto::utility
