#pragma once
// Whether something accepts TCP connections on a port: a plain connect,
// closed at once, nothing sent. On the loopback interface a closed port
// refuses at once, so the probe needs no time limit of its own.
#include <cstdint>
#include <string>

namespace brevanto::utility {

inline constexpr const char* serverProbeHost = "127.0.0.1";

bool portAnswers(const std::string& ipv4Address, std::uint16_t port);
// 127.0.0.1 on the server's IPP port.
bool serverPortAnswers();

} // namespace brevanto::utility
