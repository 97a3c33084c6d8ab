/*
 * Asks the print service about one queue over a connection opened and closed within the call, and
 * sorts the answer into three outcomes: an error text, no such queue, or a queue with its device
 * URI.
 */
#include "BrevantoPrintHelper/request/QueueLookup.h"

#include <cups/cups.h>

namespace brevanto::helper {

std::expected<std::optional<ExistingQueue>, std::string> CupsQueueLookup::find(const std::string& queueName) {
    const char* server = server_.empty() ? cupsServer() : server_.c_str();
    http_t* http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!http) return std::unexpected(std::string("the print service is not answering"));
    char uri[HTTP_MAX_URI];
    // The name is percent-encoded as it goes into the path, so a blank becomes %20.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     queueName.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {"device-uri", "printer-name"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t* response = cupsDoRequest(http, request, "/");
    // Read at once, since later CUPS calls can replace the last error. cupsDoRequest has already
    // freed the request, which leaves only the response to delete.
    const ipp_status_t status = cupsLastError();
    std::expected<std::optional<ExistingQueue>, std::string> result = std::nullopt;
    // Tested before the general error branch, because not-found is also above the OK range and
    // would otherwise be reported as a failure.
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        result = std::nullopt;
    } else if (!response || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        const char* why = cupsLastErrorString();
        result = std::unexpected(std::string(why && *why ? why : ippErrorString(status)));
    } else {
        ExistingQueue queue;
        if (ipp_attribute_t* a = ippFindAttribute(response, "device-uri", IPP_TAG_URI)) {
            if (const char* v = ippGetString(a, 0, nullptr)) queue.deviceURI = v;
        }
        result = queue;
    }
    ippDelete(response);
    httpClose(http);
    return result;
}

} // namespace brevanto::helper
