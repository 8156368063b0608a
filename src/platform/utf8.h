#pragma once
// Text that came from outside as bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace launcher::platform {

// `bytes` as UTF-8 text: each ill-formed sequence (the longest prefix of a valid sequence, or one
// byte) becomes U+FFFD, so the result is always valid UTF-8 and valid input comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// Number of code points in valid UTF-8 text.
std::size_t utf8_length(std::string_view text);

// The first `count` code points of valid UTF-8 text.
std::string_view utf8_prefix(std::string_view text, std::size_t count);

} // namespace launcher::platform
