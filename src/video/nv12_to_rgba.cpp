#include "video/frame_source.h"

#include <algorithm>
#include <vector>

namespace launcher {

namespace {

// 16.16 fixed point: R = y·(Y − y0) + rv·V', G = y·(Y − y0) − gu·U' − gv·V', B = y·(Y − y0) + bu·U'
// with U' and V' the chroma samples less 128.
struct YuvCoefficients {
    int y, rv, gu, gv, bu, y0;
};

constexpr int fixed(double v) {
    return static_cast<int>(v * 65536.0 + 0.5);
}

// From the matrix's luma weights of red and blue; limited range stretches 219 luma and 224 chroma
// steps to 255.
constexpr YuvCoefficients coefficients(double kr, double kb, bool full_range) {
    const double kg = 1.0 - kr - kb;
    const double ys = full_range ? 1.0 : 255.0 / 219.0;
    const double cs = full_range ? 1.0 : 255.0 / 224.0;
    return {fixed(ys),
            fixed(2.0 * (1.0 - kr) * cs),
            fixed(2.0 * kb * (1.0 - kb) / kg * cs),
            fixed(2.0 * kr * (1.0 - kr) / kg * cs),
            fixed(2.0 * (1.0 - kb) * cs),
            full_range ? 0 : 16};
}

constexpr YuvCoefficients COEFFICIENTS[2][2] = {
    {coefficients(0.299, 0.114, false), coefficients(0.299, 0.114, true)},
    {coefficients(0.2126, 0.0722, false), coefficients(0.2126, 0.0722, true)},
};

// Each sample's share of each channel, in 16.16 with the rounding half in the luma share, and the
// clamp to 0..255 as a table over every sum the matrices can reach (about −290 to 550): the inner
// loop is lookups and adds.
struct YuvTables {
    int luma[256], red_v[256], green_u[256], green_v[256], blue_u[256];
    std::uint8_t clamp[1024];
    static constexpr int CLAMP_ZERO = 384;

    explicit YuvTables(const YuvCoefficients& c) {
        for (int i = 0; i < 256; ++i) {
            luma[i] = c.y * (i - c.y0) + 32768;
            red_v[i] = c.rv * (i - 128);
            green_u[i] = c.gu * (i - 128);
            green_v[i] = c.gv * (i - 128);
            blue_u[i] = c.bu * (i - 128);
        }
        for (int i = 0; i < 1024; ++i)
            clamp[i] = static_cast<std::uint8_t>(std::clamp(i - CLAMP_ZERO, 0, 255));
    }
    std::uint8_t channel(int fixed_value) const { return clamp[(fixed_value >> 16) + CLAMP_ZERO]; }
};

} // namespace

bool nv12_to_rgba(std::span<const std::uint8_t> nv12, const Nv12Layout& layout, std::span<std::uint8_t> rgba,
                  VideoSize output) {
    const VideoSize picture = layout.picture;
    if (picture.width == 0 || picture.height == 0 || output.width == 0 || output.height == 0) return false;
    // The last chroma pair of an odd-width row still holds both samples.
    const std::size_t row_bytes = (std::size_t{picture.width} + 1) / 2 * 2;
    if (layout.stride < row_bytes || layout.luma_rows < picture.height) return false;
    const std::size_t chroma_rows = (std::size_t{picture.height} + 1) / 2;
    if (nv12.size() < layout.stride * (layout.luma_rows + chroma_rows)) return false;
    if (rgba.size() < static_cast<std::size_t>(output.width) * output.height * 4) return false;

    const YuvTables t(COEFFICIENTS[layout.matrix == YuvMatrix::Bt709 ? 1 : 0][layout.full_range ? 1 : 0]);
    const std::uint8_t* chroma_plane = nv12.data() + layout.stride * layout.luma_rows;
    std::vector<std::uint32_t> columns(output.width);
    for (std::uint32_t x = 0; x < output.width; ++x)
        columns[x] = static_cast<std::uint32_t>(std::uint64_t{x} * picture.width / output.width);

    std::uint8_t* dst = rgba.data();
    for (std::uint32_t y = 0; y < output.height; ++y) {
        const std::size_t sy = std::uint64_t{y} * picture.height / output.height;
        const std::uint8_t* luma = nv12.data() + sy * layout.stride;
        const std::uint8_t* chroma = chroma_plane + sy / 2 * layout.stride;
        for (const std::uint32_t sx : columns) {
            const int l = t.luma[luma[sx]];
            const std::uint8_t u = chroma[sx & ~1u], v = chroma[(sx & ~1u) + 1];
            dst[0] = t.channel(l + t.red_v[v]);
            dst[1] = t.channel(l - t.green_u[u] - t.green_v[v]);
            dst[2] = t.channel(l + t.blue_u[u]);
            dst[3] = 255;
            dst += 4;
        }
    }
    return true;
}

} // namespace launcher
