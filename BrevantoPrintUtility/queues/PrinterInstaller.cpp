/*
 * Installs and removes a printer's system queue, through the privileged helper where it can be
 * used and with lpadmin where it cannot. Both operations first ask `privileged_.registration()`:
 * an outcome there settles the route at once on the calling thread, and none sends the helper
 * request to `services_.background`. `fromOutcome` then decides whether the helper's answer is
 * final or the local route runs. That route checks ownership through `refusalToTouch` before it
 * changes a queue. The completion therefore runs either before the method returns or from the
 * background work.
 */
#include "BrevantoPrintUtility/queues/PrinterInstaller.h"

#include <thread>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintHelper/request/HelperProtocol.h"
#include "BrevantoPrintHelper/request/PPDShape.h"
#include "BrevantoPrintUtility/model/PrinterModelUtilities.h"
#include "BrevantoPrintUtility/queues/PPDGenerator.h"
#include "platform/files/Files.h"
#include "platform/log/SystemLog.h"
#include "shared-model/Edition.h"
#include "shared-model/PrinterIconFiles.h"

namespace brevanto::utility {

namespace {

using localisation::Translator;

} // namespace

PrinterInstaller::PrinterInstaller(Services services)
    : services_(std::move(services)), privileged_(services_.helper, services_.clock, services_.log) {
    if (!services_.log) {
        // The logger is a function-local static, created at the first line written and shared by
        // the installers that use this default.
        services_.log = [](const std::string& line) {
            static const log::SystemLog systemLog("com.brevanto.print.utility.colour", "PrinterInstaller");
            systemLog.write(line);
        };
    }
    // Copies `services_.log` into its callback, so the default above has to be in place first; an
    // empty function would throw when called.
    iconReader_ = std::make_unique<files::GuardedFileReader>(
        [log = services_.log](const std::string& line) { log("[PrinterInstaller] " + line); });
    if (!services_.lookup) services_.lookup = &systemLookup_;
    // The work handed over uses `this`, so the installer must outlive it, whichever way
    // `background` runs it.
    if (!services_.background) services_.background = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
}

std::string PrinterInstaller::queueName(const model::PrinterConfig& printer) {
    return sanitisedQueueName(printer.name, printer.id);
}

// Built from the id and not the name, so renaming a printer leaves the address of its queue
// unchanged. For an id of "abc" the path is /ipp/print/abc.
std::string PrinterInstaller::deviceURI(const model::PrinterConfig& printer) {
    return "ipp://localhost:" + std::to_string(model::Edition::ippPort) + "/ipp/print/" + printer.id;
}

// `local` is called only for `unavailable`, and before this function returns, so callers may pass
// a lambda that captures by reference, or an empty function once they have ruled that kind out.
// The last field of the result is true when a HelperOutcome decided it and false when the lpadmin
// route did.
InstallResult PrinterInstaller::fromOutcome(const HelperOutcome& outcome, const std::string& queue,
                                            const std::function<InstallResult()>& local) {
    switch (outcome.kind) {
    case HelperOutcome::Kind::success: return {true, queue, outcome.message, true};
    case HelperOutcome::Kind::failure: return {false, queue, outcome.message, true};
    case HelperOutcome::Kind::unavailable: break;
    }
    return local();
}

void PrinterInstaller::installWithCompletion(const model::PrinterConfig& printer, const std::string& previous,
                                             Completion completion) {
    const std::string queue = queueName(printer);

    helper::HelperInstallRequest request;
    // The printer's icon file once it passed the checks (the local road's
    // queue names it where it is), and where the helper puts it. An icon
    // refused is named by neither PPD.
    std::optional<std::string> acceptedIconPath, installedIconPath;
    // The icon is optional: if it is missing, unreadable or fails a check, both paths stay empty
    // and the installation goes on without it.
    if (auto iconPath = model::existingIconPath(printer.id)) {
        if (auto data = iconReader_->read(*iconPath, helper::maxIconBytes)) {
            // Named after the queue: the helper places only the icon of the
            // queue it installs.
            std::string extension = iconPath->extension().string();
            // Lower-cases ASCII letters only, independent of the locale: in ".PNG", 'P' (80)
            // becomes 'p' (112). The result is part of the name checked below.
            for (char& c : extension) c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
            const std::string fileName = queue + extension;
            // Name, size and content must all pass before anything is stored, so the request holds
            // either a complete icon or none.
            if (helper::isValidIconFileName(fileName) && data->size() <= helper::maxIconBytes &&
                helper::isValidIconData(*data)) {
                request.iconFileName = fileName;
                request.iconData = std::move(*data);
                acceptedIconPath = iconPath->string();
                installedIconPath = std::string(helper::iconFolder) + "/" + fileName;
            }
        }
    }
    // The two texts differ only in the icon path they are given: the helper's copy in its own
    // folder, or the original file for lpadmin. Mixing them up would name a file that the chosen
    // route did not put there.
    const std::string helperPPD = PPDGenerator::ppd(printer, installedIconPath);
    const std::string localPPD = PPDGenerator::ppd(printer, acceptedIconPath);
    request.queueName = queue;
    request.description = printer.name;
    request.location = printer.location;
    request.deviceURI = deviceURI(printer);
    request.shared = printer.shared;
    request.model = "everywhere";
    request.previousQueueName = previous;
    request.ppd = helperPPD;
    request.usbSerial = printer.usbSerial;
    request.usbBackendQueue = printer.usbBackendQueue;

    // Captures copies of its data because it may run in the background after this method has
    // returned. The helper's text is appended only when lpadmin fails too, so that the user sees
    // both reasons.
    auto local = [this, printer, queue, previous, localPPD](const std::string& helperText) {
        InstallResult r = installWithLpadmin(printer, queue, previous, localPPD);
        if (!r.success)
            r.message = Translator::tr("%@\n(Privileged helper unavailable: %@)", r.message, helperText);
        return r;
    };
    // On this path lpadmin, if it is needed, runs on the calling thread. Any other kind is final,
    // so `fromOutcome` gets an empty function it will not call.
    if (auto unavailable = privileged_.registration()) {
        if (unavailable->kind == HelperOutcome::Kind::unavailable)
            completion(local(unavailable->message));
        else
            completion(fromOutcome(*unavailable, queue, {}));
        return;
    }
    services_.background([this, request, queue, local, completion] {
        // The helper can pass the registration check and still prove unreachable here, so the
        // local route is offered a second time.
        const HelperOutcome outcome = privileged_.install(request);
        completion(fromOutcome(outcome, queue, [&] { return local(outcome.message); }));
    });
}

void PrinterInstaller::uninstall(const std::string& queue, Completion completion) {
    if (auto unavailable = privileged_.registration()) {
        if (unavailable->kind == HelperOutcome::Kind::unavailable)
            completion(removeWithLpadmin(queue));
        else
            completion(fromOutcome(*unavailable, queue, {}));
        return;
    }
    services_.background([this, queue, completion] {
        const HelperOutcome outcome = privileged_.uninstall(queue);
        completion(fromOutcome(outcome, queue, [&] { return removeWithLpadmin(queue); }));
    });
}

// None means the queue may be changed: it is either absent or has a device URI of ours. The outer
// result tells whether the lookup worked, the inner one whether a queue was found. A failed lookup
// counts as a refusal, since ownership is then unknown.
std::optional<std::string> PrinterInstaller::refusalToTouch(const std::string& queue) {
    auto existing = services_.lookup->find(queue);
    if (!existing) return Translator::tr("Could not check the existing queue '%@': %@", queue, existing.error());
    if (!*existing || helper::isOurDeviceURI((*existing)->deviceURI)) return std::nullopt;
    return Translator::tr("The queue '%@' was not installed by Brevanto Print; it was left unchanged.", queue);
}

InstallResult PrinterInstaller::installWithLpadmin(const model::PrinterConfig& printer, const std::string& queue,
                                                   const std::string& previous, const std::string& ppdText) {
    // The helper's own rule holds here too: another program's queue (a
    // printer of the print service's, say) is never replaced or removed.
    if (auto refusal = refusalToTouch(queue)) return {false, queue, *refusal, false};
    // Only a renamed printer has an old queue to remove: with previous "Old" and queue "New",
    // "Old" is deleted, while an equal name is left for lpadmin to modify in place. A refusal for
    // the old queue skips its removal without stopping the installation, and the result of the
    // removal is not checked.
    if (!previous.empty() && previous != queue && !refusalToTouch(previous))
        services_.tools.run(services_.lpadmin, {"-x", previous});
    // -E has to follow -p: there it enables the queue and lets it accept jobs, whereas before -p
    // lpadmin takes it as a request for encryption.
    std::vector<std::string> args = {"-p", queue, "-E", "-v", deviceURI(printer)};
    // Declared outside the branch so that the file object lives until lpadmin, which gets only its
    // path, has finished.
    std::optional<helper::PrivatePPDFile> ppdFile;
    if (!ppdText.empty()) {
        ppdFile.emplace(services_.tempFolder);
        auto path = ppdFile->write(helper::ppdFileBytes(ppdText));
        if (!path) return {false, queue, Translator::tr("Could not write PPD file: %@", ppdFile->error()), false};
        args.insert(args.end(), {"-P", *path});
    } else {
        // Without a PPD text, CUPS is asked to derive the queue's capabilities from the device
        // itself.
        args.insert(args.end(), {"-m", "everywhere"});
    }
    args.insert(args.end(), {"-D", printer.name, "-L", printer.location, "-o",
                             std::string("printer-is-shared=") + (printer.shared ? "true" : "false")});
    const helper::ToolResult added = services_.tools.run(services_.lpadmin, args);
    ppdFile.reset();
    // Nothing is rolled back here: a previous queue removed above stays removed.
    if (added.status != 0) {
        const std::string output = added.output.empty() ? Translator::tr("no output") : added.output;
        return {false, queue,
                Translator::tr("lpadmin failed (exit %lld): %@", static_cast<long long>(added.status), output), false};
    }
    // Neither exit status is read: once lpadmin has succeeded, the installation is reported as a
    // success.
    services_.tools.run(services_.cupsenable, {queue});
    services_.tools.run(services_.cupsaccept, {queue});
    return {true, queue, Translator::tr("Installed printer queue '%@'.", queue), false};
}

// An absent queue passes the refusal check, so lpadmin's exit status decides what is reported for
// it.
InstallResult PrinterInstaller::removeWithLpadmin(const std::string& queue) {
    if (auto refusal = refusalToTouch(queue)) return {false, queue, *refusal, false};
    const helper::ToolResult removed = services_.tools.run(services_.lpadmin, {"-x", queue});
    if (removed.status == 0) return {true, queue, Translator::tr("Removed printer queue '%@'.", queue), false};
    return {false, queue,
            Translator::tr("lpadmin -x failed (exit %lld): %@", static_cast<long long>(removed.status), removed.output),
            false};
}

} // namespace brevanto::utility
