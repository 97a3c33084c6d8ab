/*
 * Sets up the application-wide state that later windows draw on, in one pass from top to bottom.
 * The translation tables are added before the translator is configured, and the chosen language is
 * applied after both.
 */
#include "BrevantoPrintUtility/app/BrevantoPrintUtilityApp.h"

#include <QApplication>
#include <QIcon>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintServer/history/PrintingLogHook.h"
#include "BrevantoPrintUtility/app/AppStyle.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/DialogConventions.h"
#include "BrevantoPrintUtility/app/SliderValueAccess.h"
#include "BrevantoPrintUtility/app/TextRoom.h"
#include "BrevantoPrintUtility/app/WheelFocusGuard.h"
#include "shared-model/Edition.h"

namespace brevanto::utility {

void BrevantoPrintUtilityApp::init(const files::Bundle& appBundle) {
    QApplication::setApplicationDisplayName(QString::fromUtf8(model::Edition::displayName.data(),
                                                              qsizetype(model::Edition::displayName.size())));
    AppStyle::install();
    WheelFocusGuard::install();
    TextRoom::install();
    DialogConventions::install();
    SliderValueAccess::install();
    // The window manager matches the windows to the desktop entry by this
    // name (Wayland's app id), and shows the icon of the same name.
    const QString id = QString::fromLatin1(desktopID);
    QApplication::setDesktopFileName(id);
    // The bundled icon is only the fallback for a theme that has none under this id. Without the
    // resource it stays a null icon.
    QIcon bundled;
    if (const auto svg = appBundle.pathForResource(desktopID, "svg"))
        bundled = QIcon(QString::fromStdString(svg->string()));
    QApplication::setWindowIcon(QIcon::fromTheme(id, bundled));
    localisation::Translator::addSource(appBundle);
    // The translator's current language is handed back to it, so the new part here is the edition
    // word; the user's choice follows in the next call.
    localisation::Translator::configure(localisation::Translator::language(), std::string(edition));
    LanguageSetting::shared().applyAppleLanguages();
    server::installPrintingLogHook();
}

} // namespace brevanto::utility
