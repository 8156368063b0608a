#pragma once
// Text that came from outside as bytes.
#include <string>
#include <string_view>

namespace launcher::platform {

// `bytes` as UTF-8 text: each ill-formed sequence (the longest prefix of a valid sequence, or one
// byte) becomes U+FFFD, so the result is always valid UTF-8 and valid input comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

} // namespace launcher::platform
