#include "BrevantoPrintServer/ipp/HTTPReply.h"

#include "platform/text/Numbers.h"

namespace brevanto::ipp {

void writeHTTPReply(net::HTTPChannel& channel, int status, std::string body, std::string_view contentType) {
    net::HTTPResponse r;
    r.status = status;
    r.headers.emplace_back("Content-Type", std::string(contentType));
    r.headers.emplace_back("Content-Length", numbers::toString(static_cast<std::uint64_t>(body.size())));
    r.body = std::move(body);
    channel.writeResponse(std::move(r));
}

} // namespace brevanto::ipp
