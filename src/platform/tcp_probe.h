#pragma once
// Whether something accepts TCP connections at an address: the readiness probe of local servers.
#include <chrono>
#include <cstdint>
#include <string>

namespace launcher::platform {

// Tries one connection within `timeout` and closes it again; true when it was accepted.
bool tcp_connects(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);

} // namespace launcher::platform
