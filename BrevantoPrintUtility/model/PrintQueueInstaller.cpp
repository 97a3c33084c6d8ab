#include "BrevantoPrintUtility/model/PrintQueueInstaller.h"

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/model/PrinterModelUtilities.h"
#include "BrevantoPrintUtility/model/UtilityLog.h"

namespace brevanto::utility {

namespace {

class NoQueueInstaller final : public PrintQueueInstaller {
public:
    void install(const model::PrinterConfig& printer, const std::string&, Completion done) override {
        // Worked out even though nothing is installed, so that the log and the result can name the
        // queue.
        const std::string queue = sanitisedQueueName(printer.name, printer.id);
        utilityLog("[PrinterInstaller] no queue installer: the queue " + queue + " of printer " + printer.id +
                   " is not installed");
        // An empty completion is accepted; calling it unchecked would throw.
        if (done) done({false, queue, localisation::Translator::tr("No print queue installer is available."), false});
    }

    void remove(const std::string& queueName, Completion done) override {
        utilityLog("[PrinterInstaller] no queue installer: the queue " + queueName + " is not removed");
        if (done) done({false, queueName, localisation::Translator::tr("No print queue installer is available."), false});
    }
};

} // namespace

PrintQueueInstaller& noQueueInstaller() {
    // Created on the first call and kept until the program exits, so callers may hold the
    // reference.
    static NoQueueInstaller installer;
    return installer;
}

} // namespace brevanto::utility
