#pragma once
// The computer's name as people know it, for URIs and Bonjour notes.
#include <string>

namespace brevanto::net {

// The pretty host name (PRETTY_HOSTNAME of /etc/machine-info, as
// hostnamectl sets it), else the system host name, else "localhost". Read
// anew on every call, so a rename is seen by the next connection.
std::string localisedHostName();

} // namespace brevanto::net
