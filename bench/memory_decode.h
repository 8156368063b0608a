#pragma once
// One deflated entry decoded from memory through the launcher's entry decoder, which checks its
// size and CRC-32: the inflater benches' shared inner loop.
#include "platform/inflate.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace launcher::bench {

// False when the entry did not decode to its size and CRC-32. `out` is the decoder's output buffer.
inline bool decode_from_memory(platform::EntryDecoder& decoder, const std::string& raw, std::uint64_t size,
                               std::uint32_t crc, std::vector<char>& out) {
    std::size_t at = 0;
    decoder.start({platform::EntryCompression::Deflated, size, crc},
                  [&](std::span<char> buf) -> Result<std::size_t> {
                      const std::size_t n = std::min(buf.size(), raw.size() - at);
                      std::memcpy(buf.data(), raw.data() + at, n);
                      at += n;
                      return n;
                  });
    for (;;) {
        auto n = decoder.read(out);
        if (!n) return false;
        if (*n == 0) return true;
    }
}

} // namespace launcher::bench
