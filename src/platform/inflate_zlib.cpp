/*
 * Inflates raw deflate streams with zlib behind the RawInflater interface. zlib computes no CRC
 * for raw streams, so run() adds each piece of output to a running one that crc() returns. The
 * stream state carries over from one run() to the next until reset().
 */
#include "platform/inflate_backend.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace launcher::platform {

namespace {

class ZlibInflater final : public RawInflater {
  public:
    // Negative window bits select raw deflate, without the zlib header and trailer, as ZIP entries
    // store it.
    ZlibInflater() { inflateInit2(&z_, -MAX_WBITS); }
    ~ZlibInflater() override { inflateEnd(&z_); }
    // zlib's internal state points back at its z_stream, so a copied or moved stream would not
    // work.
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    void reset() override {
        inflateReset(&z_);
        crc_ = crc32(0, nullptr, 0);
    }

    InflateStep run(std::span<const char> in, std::span<char> out) override {
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT_MAX));
        z_.next_out = reinterpret_cast<Bytef*>(out.data());
        z_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), UINT_MAX));
        const uInt in_before = z_.avail_in, out_before = z_.avail_out;
        const int rc = inflate(&z_, Z_NO_FLUSH);
        InflateStep step;
        step.consumed = in_before - z_.avail_in;
        step.produced = out_before - z_.avail_out;
        crc_ = crc_of(crc_, out.first(step.produced));
        step.finished = rc == Z_STREAM_END;
        // Z_BUF_ERROR only says that no progress was possible; the caller sees that from two zero
        // counts and decides whether more input can come.
        step.damaged = rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR;
        return step;
    }

    std::uint32_t crc() const override { return crc_; }

    std::uint32_t crc_of(std::uint32_t crc, std::span<const char> data) const override {
        uLong c = crc;
        // crc32 takes a uInt length, so 5 GiB goes in as 4294967295 and then 1073741825 bytes.
        // Empty data returns `crc` unchanged.
        while (!data.empty()) {
            const std::size_t n = std::min<std::size_t>(data.size(), UINT_MAX);
            c = crc32(c, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(n));
            data = data.subspan(n);
        }
        return static_cast<std::uint32_t>(c);
    }

  private:
    z_stream z_{};
    std::uint32_t crc_ = 0;
};

} // namespace

std::unique_ptr<RawInflater> make_zlib_inflater() {
    return std::make_unique<ZlibInflater>();
}

} // namespace launcher::platform
