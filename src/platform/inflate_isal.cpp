/*
 * Inflates raw deflate streams with ISA-L behind the RawInflater interface. Each run() points the
 * library at the caller's spans, lets it go as far as it can and reports the progress, while
 * window and CRC live in the state between calls. A new stream needs reset() first.
 */
#include "platform/inflate_backend.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <climits>

namespace launcher::platform {

namespace {

// igzip keeps the running CRC-32 itself (the gzip flavour without a header is the ZIP one).
class IsalInflater final : public RawInflater {
  public:
    IsalInflater() : state_(std::make_unique<inflate_state>()) { reset(); }

    void reset() override {
        // The init call clears the CRC mode too, so the flag has to be set after it, on each
        // reset.
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_GZIP_NO_HDR;
    }

    InflateStep run(std::span<const char> in, std::span<char> out) override {
        inflate_state& s = *state_;
        s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
        // The library counts in 32 bits. A longer span is cut here, and `consumed` tells the
        // caller where to go on.
        s.avail_in = static_cast<std::uint32_t>(std::min<std::size_t>(in.size(), UINT32_MAX));
        s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
        s.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(out.size(), UINT32_MAX));
        // Both counters run down: 65536 bytes of room before and 1000 after mean 64536 were
        // produced.
        const std::uint32_t in_before = s.avail_in, out_before = s.avail_out;
        const int rc = isal_inflate(&s);
        InflateStep step;
        step.consumed = in_before - s.avail_in;
        step.produced = out_before - s.avail_out;
        // Only negative codes are errors; running out of input is not one.
        step.damaged = rc < 0;
        step.finished = !step.damaged && s.block_state == ISAL_BLOCK_FINISH;
        return step;
    }

    std::uint32_t crc() const override { return state_->crc; }

    std::uint32_t crc_of(std::uint32_t crc, std::span<const char> data) const override {
        return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    }

  private:
    std::unique_ptr<inflate_state> state_; // about 40 KiB of tables
};

} // namespace

std::unique_ptr<RawInflater> make_isal_inflater() {
    return std::make_unique<IsalInflater>();
}

} // namespace launcher::platform
