#pragma once
// The HTTP framing of every reply the IPP service sends: IPP messages, the
// printer icons and the refusals.
#include "platform/net/HTTPServer.h"

#include <string>
#include <string_view>

namespace brevanto::ipp {

// The reply with Content-Type and Content-Length.
net::HTTPResponse httpReply(int status, std::string body, std::string_view contentType);

// Content-Type, Content-Length, HTTP/1.1; written and flushed on the
// connection. Call on the connection's event-loop thread.
void writeHTTPReply(net::HTTPChannel& channel, int status, std::string body, std::string_view contentType);

} // namespace brevanto::ipp
