#include "BrevantoPrintUtility/model/PrinterIconWriter.h"

#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/model/UtilityLog.h"

namespace brevanto::utility {

namespace {

class NoIconWriter final : public PrinterIconWriter {
public:
    void writeIconFiles(const PrinterSettings& printer) override {
        utilityLog("[PrinterIcons] no icon writer: the icon files of printer " + printer.id().toStdString() +
                   " are not written");
    }
};

} // namespace

PrinterIconWriter& noIconWriter() {
    // Built once, on the first call, so every later call returns the same object.
    static NoIconWriter writer;
    return writer;
}

} // namespace brevanto::utility
