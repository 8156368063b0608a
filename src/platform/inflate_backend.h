#pragma once
// What each inflate library gives the entry decoder: one raw deflate stream at a time, and the
// CRC-32 of stored bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace launcher::platform {

struct InflateStep {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    bool finished = false; // the stream's last block ended
    bool damaged = false;
};

class RawInflater {
  public:
    virtual ~RawInflater() = default;
    virtual void reset() = 0;
    // Decodes from `in` into `out`; the CRC-32 of all output since reset() is crc() once finished.
    virtual InflateStep run(std::span<const char> in, std::span<char> out) = 0;
    virtual std::uint32_t crc() const = 0;
    virtual std::uint32_t crc_of(std::uint32_t crc, std::span<const char> data) const = 0;
};

std::unique_ptr<RawInflater> make_zlib_inflater();
std::unique_ptr<RawInflater> make_isal_inflater(); // only in builds with ISA-L (ORVEL_HAVE_ISAL)

} // namespace launcher::platform
