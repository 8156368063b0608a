// Icon container writer and the format checks for the generated files.
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "art.h"

namespace art {
namespace {

// Packs already encoded PNGs into an ICO container and checks a directory of finished assets by
// their headers, without decoding pixels. The byte helpers come in two orders because ICO fields
// are little-endian while PNG and JPEG fields are big-endian. The checker loads each file whole
// and hands the bytes to a header parser; the PNG parser takes an offset, so it serves both
// standalone files and images embedded in the icon.
void put16(std::vector<std::uint8_t>& o, unsigned v) {
  o.push_back(static_cast<std::uint8_t>(v & 0xFF));
  o.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}
// The readers do no bounds checking, so callers must first make sure the bytes at i and after it
// exist.
unsigned get16le(const std::vector<std::uint8_t>& b, size_t i) { return b[i] | (b[i + 1] << 8); }
std::uint32_t get32le(const std::vector<std::uint8_t>& b, size_t i) { return get16le(b, i) | (get16le(b, i + 2) << 16); }
unsigned get16be(const std::vector<std::uint8_t>& b, size_t i) { return (b[i] << 8) | b[i + 1]; }
std::uint32_t get32be(const std::vector<std::uint8_t>& b, size_t i) { return (get16be(b, i) << 16) | get16be(b, i + 2); }

const std::array<std::uint8_t, 8> kPngMagic{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The other fields mean something only when ok is true.
struct PngHeader {
  bool ok = false;
  std::uint32_t w = 0, h = 0;
  int color_type = -1;
};

PngHeader png_header(const std::vector<std::uint8_t>& b, size_t at) {
  PngHeader h;
  // 33 bytes cover the 8-byte signature plus a whole IHDR chunk: 4 length, 4 type, 13 data and 4
  // CRC. This test must come first, as it keeps the fixed offsets below in range. The CRC itself
  // is not verified.
  if (b.size() < at + 33 || !std::equal(kPngMagic.begin(), kPngMagic.end(), b.begin() + static_cast<long>(at)))
    return h;
  if (std::memcmp(&b[at + 12], "IHDR", 4) != 0) return h;
  h.w = get32be(b, at + 16);
  h.h = get32be(b, at + 20);
  h.color_type = b[at + 25];
  h.ok = true;
  return h;
}

// Walks the JPEG markers to the first frame header.
bool jpeg_size(const std::vector<std::uint8_t>& b, unsigned& w, unsigned& h) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
  size_t i = 2;
  // A frame header is read up to i + 8, so this bound covers every access in the loop body.
  while (i + 9 < b.size()) {
    if (b[i] != 0xFF) return false;
    const unsigned marker = b[i + 1];
    const unsigned len = get16be(b, i + 2);
    // C4, C8 and CC fall inside the frame marker range but do not start a frame, so they are
    // skipped like any other segment.
    if ((marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xCF && marker != 0xC8 && marker != 0xCC)) {
      h = get16be(b, i + 5);
      w = get16be(b, i + 7);
      return true;
    }
    // The stored length counts its own two bytes but not the marker's. A segment at 2 with length
    // 16 puts the next marker at 20.
    i += 2 + len;
  }
  return false;
}

// A file that cannot be opened yields an empty vector, which the callers then report as a failed
// check.
std::vector<std::uint8_t> slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

// Needs one PNG per size, in the same order, because entry i describes pngs[i].
std::vector<std::uint8_t> pack_ico(const std::vector<int>& sizes, const std::vector<std::vector<std::uint8_t>>& pngs) {
  std::vector<std::uint8_t> o;
  put16(o, 0);  // reserved
  put16(o, 1);  // icon, not cursor
  put16(o, static_cast<unsigned>(sizes.size()));
  // Image data starts right after the 6-byte header and the 16-byte entries, so with six sizes the
  // first offset is 102.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const unsigned dim = sizes[i] >= 256 ? 0 : static_cast<unsigned>(sizes[i]);  // 0 stands for 256
    o.push_back(static_cast<std::uint8_t>(dim));
    o.push_back(static_cast<std::uint8_t>(dim));
    o.push_back(0);  // no palette
    o.push_back(0);
    put16(o, 1);   // planes
    put16(o, 32);  // bits per pixel
    put32(o, static_cast<std::uint32_t>(pngs[i].size()));
    put32(o, offset);
    offset += static_cast<std::uint32_t>(pngs[i].size());
  }
  for (const auto& p : pngs) o.insert(o.end(), p.begin(), p.end());
  return o;
}

bool check_assets(const std::string& dir) {
  bool ok = true;
  // Records the failure and carries on, so one run can report several bad files.
  auto fail = [&](const std::string& what) {
    std::fprintf(stderr, "check: %s\n", what.c_str());
    ok = false;
  };

  {
    const auto b = slurp(dir + "/hero.jpg");
    unsigned w = 0, h = 0;
    if (!jpeg_size(b, w, h) || w != 2376 || h != 1710) fail("hero.jpg is not a 2376x1710 JPEG");
  }

  struct PngCase {
    const char* name;
    std::uint32_t w, h;
    int color_type;  // 2 RGB, 6 RGBA
  };
  for (const PngCase& c : {PngCase{"banner.png", 2340, 1440, 2}, PngCase{"app_icon.png", 192, 192, 6}}) {
    const auto hdr = png_header(slurp(dir + "/" + c.name), 0);
    if (!hdr.ok || hdr.w != c.w || hdr.h != c.h || hdr.color_type != c.color_type)
      fail(std::string(c.name) + " has the wrong PNG header");
  }

  const auto ico = slurp(dir + "/app_icon.ico");
  const std::array<unsigned, 6> want{16, 32, 48, 64, 128, 256};
  // The size test comes first so that the header reads stay in bounds.
  if (ico.size() < 6 || get16le(ico, 0) != 0 || get16le(ico, 2) != 1 || get16le(ico, 4) != want.size() ||
      ico.size() < 6 + 16 * want.size()) {
    fail("app_icon.ico has the wrong directory");
    // Stops here because the loop below indexes all six directory entries.
    return false;
  }
  for (size_t i = 0; i < want.size(); ++i) {
    const size_t e = 6 + 16 * i;
    const unsigned dim = ico[e] == 0 ? 256 : ico[e];
    const unsigned dim_h = ico[e + 1] == 0 ? 256 : ico[e + 1];
    const std::uint32_t len = get32le(ico, e + 8), at = get32le(ico, e + 12);
    // The offset comes from the file, but png_header does its own bounds check before reading
    // there.
    const auto hdr = png_header(ico, at);
    if (dim != want[i] || dim_h != want[i] || get16le(ico, e + 6) != 32 || at + len > ico.size() || !hdr.ok ||
        hdr.w != want[i] || hdr.h != want[i] || hdr.color_type != 6)
      fail("app_icon.ico entry " + std::to_string(i) + " is not a " + std::to_string(want[i]) + " px RGBA PNG");
  }

  const auto rc = slurp(dir + "/app_icon.rc");
  if (std::string(rc.begin(), rc.end()).find("ICON \"app_icon.ico\"") == std::string::npos)
    fail("app_icon.rc does not name app_icon.ico");
  return ok;
}

}  // namespace art
