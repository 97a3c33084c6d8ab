#pragma once
// What the print-road benchmarks share: their printer, a Print-Job request
// of a PDF for it, and one keep-alive loopback connection that sends it and
// reads one reply at a time.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "BrevantoPrintServer/ipp/IPPMessage.h"
#include "BrevantoPrintServer/ipp/IPPWriter.h"
#include "BrevantoPrintServer/ipp/tests/TestConnection.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::benchsupport {

// A 203 dpi ZPL printer that writes each job as a file into `folder`.
inline model::PrinterConfig zplFolderPrinter(const std::string& id, const std::filesystem::path& folder) {
    model::PrinterConfig printer;
    printer.id = id;
    printer.name = "Bench Labels";
    printer.connectionType = "RawToFile";
    printer.deviceURI = folder.string();
    printer.language = "ZPL";
    printer.resolution = {203, 203};
    return printer;
}

// The whole HTTP request: a Print-Job of `pdf` to /ipp/print/<printerID>.
inline std::string printJobRequest(std::string_view printerID, std::string_view pdf) {
    const std::string path = "/ipp/print/" + std::string(printerID);
    ipp::IPPWriter w;
    w.appendTag(2);
    w.appendTag(0);
    w.appendUInt16(ipp::operation::printJob);
    w.appendInt32(1);
    w.appendTag(ipp::Tag::operationAttributes);
    w.appendText(ipp::Tag::charset, "attributes-charset", "utf-8");
    w.appendText(ipp::Tag::naturalLanguage, "attributes-natural-language", "en");
    w.appendText(ipp::Tag::uri, "printer-uri", "ipp://localhost" + path);
    w.appendText(ipp::Tag::mimeMediaType, "document-format", "application/pdf");
    w.appendTag(ipp::Tag::endOfAttributes);
    std::string body = w.take();
    body += pdf;
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/ipp\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class IPPClient {
public:
    explicit IPPClient(std::uint16_t port) : fd_(ipp::testclient::connectTo("127.0.0.1", port)) {}
    ~IPPClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    IPPClient(const IPPClient&) = delete;
    IPPClient& operator=(const IPPClient&) = delete;

    // Sends the request; the job-state of the reply (9 completed), or -1.
    int printJob(const std::string& request) {
        if (fd_ < 0) return -1;
        if (!ipp::testclient::sendAll(fd_, request)) return -1;
        const std::string body = ipp::testclient::readReplyBody(fd_, 60000);
        const auto at = body.find("job-state");
        // name, then 2-byte length 4, then the value
        if (at == std::string::npos || at + 9 + 6 > body.size()) return -1;
        return static_cast<unsigned char>(body[at + 9 + 5]);
    }

private:
    int fd_ = -1;
};

} // namespace brevanto::benchsupport
