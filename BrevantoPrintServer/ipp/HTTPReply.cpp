/*
 * Builds a complete response in memory, its length taken from the body, and hands it to the
 * channel.
 */
#include "BrevantoPrintServer/ipp/HTTPReply.h"

#include "platform/text/Numbers.h"

namespace brevanto::ipp {

net::HTTPResponse httpReply(int status, std::string body, std::string_view contentType) {
    net::HTTPResponse r;
    r.status = status;
    r.headers.emplace_back("Content-Type", std::string(contentType));
    // The size must be read before the body is moved away below.
    r.headers.emplace_back("Content-Length", numbers::toString(static_cast<std::uint64_t>(body.size())));
    r.body = std::move(body);
    return r;
}

void writeHTTPReply(net::HTTPChannel& channel, int status, std::string body, std::string_view contentType) {
    channel.writeResponse(httpReply(status, std::move(body), contentType));
}

} // namespace brevanto::ipp
