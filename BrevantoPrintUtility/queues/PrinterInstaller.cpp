#include "BrevantoPrintUtility/queues/PrinterInstaller.h"

#include <thread>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintHelper/request/HelperProtocol.h"
#include "BrevantoPrintHelper/request/PPDShape.h"
#include "BrevantoPrintUtility/queues/PPDGenerator.h"
#include "platform/files/Files.h"
#include "platform/text/Transliteration.h"
#include "platform/text/Unicode.h"
#include "shared-model/Edition.h"
#include "shared-model/PrinterIconFiles.h"

namespace brevanto::utility {

namespace {

using localisation::Translator;

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Letters, marks and digits of any script, "-", "_" and "." stay; every
// other character becomes "_".
std::string replacingDisallowed(std::string_view name) {
    std::string out;
    auto scalars = text::unicodeScalars(name);
    if (!scalars) scalars = text::unicodeScalars(text::validUTF8(name));
    for (char32_t c : *scalars) {
        if (text::isAlphanumeric(c) || c == U'-' || c == U'_' || c == U'.') appendUTF8(out, c);
        else out += '_';
    }
    return out;
}

bool isASCII(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

PrinterInstaller::PrinterInstaller(Services services)
    : services_(std::move(services)), privileged_(services_.helper, services_.clock, services_.log) {
    if (!services_.background) services_.background = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
}

std::string PrinterInstaller::queueName(const model::PrinterConfig& printer) {
    const std::string name = printer.name.empty() ? std::string("BrevantoPrinter") : printer.name;
    if (isASCII(name)) {
        std::string q = replacingDisallowed(name);
        return q.empty() ? std::string("BrevantoPrinter") : q;
    }
    std::string folded = replacingDisallowed(text::asciiTransliteration(name).value_or(""));
    std::string ascii;
    for (char c : folded) ascii += static_cast<unsigned char>(c) < 0x80 ? c : '_';
    if (ascii.size() > 127) ascii.resize(127);
    const bool anything = std::any_of(ascii.begin(), ascii.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    return anything ? ascii : printer.id;
}

std::string PrinterInstaller::deviceURI(const model::PrinterConfig& printer) {
    return "ipp://localhost:" + std::to_string(model::Edition::ippPort) + "/ipp/print/" + printer.id;
}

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
    std::optional<std::string> installedIconPath;
    if (auto iconPath = model::existingIconPath(printer.id)) {
        if (auto data = files::readFile(*iconPath)) {
            const std::string fileName = printer.id + iconPath->extension().string();
            if (helper::isValidIconFileName(fileName) && data->size() <= helper::maxIconBytes &&
                helper::isValidIconData(*data)) {
                request.iconFileName = fileName;
                request.iconData = std::move(*data);
                installedIconPath = std::string(helper::iconFolder) + "/" + fileName;
            }
        }
    }
    const std::string helperPPD = PPDGenerator::ppd(printer, installedIconPath);
    const std::string localPPD = PPDGenerator::ppd(printer);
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

    auto local = [this, printer, queue, previous, localPPD](const std::string& helperText) {
        InstallResult r = installWithLpadmin(printer, queue, previous, localPPD);
        if (!r.success)
            r.message = Translator::tr("%@\n(Privileged helper unavailable: %@)", r.message, helperText);
        return r;
    };
    if (auto unavailable = privileged_.registration()) {
        completion(local(unavailable->message));
        return;
    }
    services_.background([this, request, queue, local, completion] {
        const HelperOutcome outcome = privileged_.install(request);
        completion(fromOutcome(outcome, queue, [&] { return local(outcome.message); }));
    });
}

void PrinterInstaller::uninstall(const std::string& queue, Completion completion) {
    if (privileged_.registration()) {
        completion(removeWithLpadmin(queue));
        return;
    }
    services_.background([this, queue, completion] {
        const HelperOutcome outcome = privileged_.uninstall(queue);
        completion(fromOutcome(outcome, queue, [&] { return removeWithLpadmin(queue); }));
    });
}

InstallResult PrinterInstaller::installWithLpadmin(const model::PrinterConfig& printer, const std::string& queue,
                                                   const std::string& previous, const std::string& ppdText) {
    if (!previous.empty() && previous != queue) services_.tools.run(services_.lpadmin, {"-x", previous});
    std::vector<std::string> args = {"-p", queue, "-E", "-v", deviceURI(printer)};
    std::optional<helper::PrivatePPDFile> ppdFile;
    if (!ppdText.empty()) {
        ppdFile.emplace(services_.tempFolder);
        auto path = ppdFile->write(helper::ppdFileBytes(ppdText));
        if (!path) return {false, queue, Translator::tr("Could not write PPD file: %@", ppdFile->error()), false};
        args.insert(args.end(), {"-P", *path});
    } else {
        args.insert(args.end(), {"-m", "everywhere"});
    }
    args.insert(args.end(), {"-D", printer.name, "-L", printer.location, "-o",
                             std::string("printer-is-shared=") + (printer.shared ? "true" : "false")});
    const helper::ToolResult added = services_.tools.run(services_.lpadmin, args);
    ppdFile.reset();
    if (added.status != 0) {
        const std::string output = added.output.empty() ? Translator::tr("no output") : added.output;
        return {false, queue,
                Translator::tr("lpadmin failed (exit %lld): %@", static_cast<long long>(added.status), output), false};
    }
    services_.tools.run(services_.cupsenable, {queue});
    services_.tools.run(services_.cupsaccept, {queue});
    return {true, queue, Translator::tr("Installed printer queue '%@'.", queue), false};
}

InstallResult PrinterInstaller::removeWithLpadmin(const std::string& queue) {
    const helper::ToolResult removed = services_.tools.run(services_.lpadmin, {"-x", queue});
    if (removed.status == 0) return {true, queue, Translator::tr("Removed printer queue '%@'.", queue), false};
    return {false, queue,
            Translator::tr("lpadmin -x failed (exit %lld): %@", static_cast<long long>(removed.status), removed.output),
            false};
}

} // namespace brevanto::utility
