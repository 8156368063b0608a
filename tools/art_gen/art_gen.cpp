// Generates the launcher's artwork: the window background, the card banner and the app icon; and
// banner art for the sandbox's calendar.
// usage: art_gen OUT_DIR                      writes hero.jpg, banner.png, app_icon.png, app_icon.ico
//        art_gen --check DIR                  checks those files' formats and pixel sizes
//        art_gen --banner-art DIR NAME...     writes DIR/NAME.webp for each name, each its own look
#include <cstdio>
#include <cstring>
#include <string>

#include "art.h"

#include <stb/stb_image_write.h>
#include <webp/encode.h>

namespace {

// Renders each picture, encodes it in memory and only then writes it out as a whole file. The
// encoders report failure as an empty byte vector, which the two generating functions treat like a
// failed write. Either one carries on after a failure, so a single run names every file that went
// wrong, and the exit code becomes 1.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write. Its result counts too,
  // because buffered bytes may reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

// The stb writers may hand over their output in several pieces, so each call adds to the end. ctx
// must point to the vector that collects them.
void append(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(ctx);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

std::vector<std::uint8_t> encode_png(const art::Image& img, int channels, float dither) {
  const auto px = img.to_bytes(channels, dither, 7);
  std::vector<std::uint8_t> out;
  stbi_write_png_to_func(append, &out, img.width(), img.height(), channels, px.data(), img.width() * channels);
  return out;
}

std::vector<std::uint8_t> encode_jpg(const art::Image& img, int quality) {
  const auto px = img.to_bytes(3, 0.7f, 11);
  std::vector<std::uint8_t> out;
  stbi_write_jpg_to_func(append, &out, img.width(), img.height(), 3, px.data(), quality);
  return out;
}

std::vector<std::uint8_t> encode_webp(const art::Image& img, float quality) {
  const auto px = img.to_bytes(3, 0.0f, 0);
  std::uint8_t* data = nullptr;
  // On failure the size is 0 and the vector stays empty. The buffer belongs to the library, so it
  // is copied and then released with WebPFree.
  const std::size_t size = WebPEncodeRGB(px.data(), img.width(), img.height(), img.width() * 3, quality, &data);
  std::vector<std::uint8_t> out(data, data + size);
  WebPFree(data);
  return out;
}

// Banner art as the calendar cards show it: 680 x 240, the cards' own aspect.
int generate_banner_art(const std::string& dir, int count, char** names) {
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    const std::string name = names[i];
    // The name becomes part of a path, and this set leaves out '/' and '.'. The empty name needs
    // its own test, because a search for a forbidden character finds none in it.
    if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos) {
      std::fprintf(stderr, "art_gen: '%s' is no art name (lower-case letters, digits, '_' and '-')\n", name.c_str());
      ok = false;
      continue;
    }
    const auto bytes = encode_webp(art::render_banner(680, 240, art::banner_look(name)), 82.0f);
    const std::string path = dir + "/" + name + ".webp";
    if (bytes.empty() || !write_file(path, bytes)) {
      std::fprintf(stderr, "art_gen: could not write %s\n", path.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}

int generate(const std::string& dir) {
  // A global setting of stb, so it has to be set before the first encode_png call below.
  stbi_write_png_compression_level = 9;
  bool ok = true;
  auto emit = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir + "/" + name;
    if (bytes.empty() || !write_file(path, bytes)) {
      std::fprintf(stderr, "art_gen: could not write %s\n", path.c_str());
      ok = false;
    } else {
      std::printf("%s  %zu bytes\n", path.c_str(), bytes.size());
    }
  };

  emit("hero.jpg", encode_jpg(art::render_hero(2376, 1710), 85));
  emit("banner.png", encode_png(art::render_banner(2340, 1440), 3, 0.0f));
  emit("app_icon.png", encode_png(art::render_icon(192), 4, 0.0f));

  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<int> sizes;
  // Each size is drawn afresh, not scaled down from a larger one. frames and sizes grow together,
  // so the same index means the same icon in both.
  for (int s : {16, 32, 48, 64, 128, 256}) {
    frames.push_back(encode_png(art::render_icon(s), 4, 0.0f));
    sizes.push_back(s);
  }
  emit("app_icon.ico", art::pack_ico(sizes, frames));
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return art::check_assets(argv[2]) ? 0 : 1;
  if (argc >= 3 && std::strcmp(argv[1], "--banner-art") == 0) return generate_banner_art(argv[2], argc - 3, argv + 3);
  // Also catches a mistyped or incomplete option: "art_gen --check" alone gets the usage text and
  // exit code 2 instead of being taken for an output directory. With no argument at all, the first
  // test keeps argv[1] from being read.
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: art_gen OUT_DIR | art_gen --check DIR | art_gen --banner-art DIR NAME...\n");
    return 2;
  }
  return generate(argv[1]);
}
