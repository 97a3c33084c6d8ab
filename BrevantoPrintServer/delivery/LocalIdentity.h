#pragma once
// Who and where this server is, as network printers are told it: the login
// name of the user running it and the computer's host name.
#include <string>

namespace brevanto::server {

// The login name of the user the server runs as; empty when it has none.
std::string loginName();

// The system host name (gethostname), possibly a dotted name; empty when
// unknown.
std::string systemHostName();

} // namespace brevanto::server
