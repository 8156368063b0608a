#pragma once
// The bytes of the benches' game data, made in memory from a seed: random bytes (media that no
// compressor shrinks), text records and binary tables that deflate at 2-4 : 1, like the game's own.
// Plain C++ only: the Windows build's benches use it too.
#include <cstdint>
#include <string>
#include <vector>

namespace launcher::bench {

enum class Content { Noise, Text, Table };

class Xorshift {
  public:
    explicit Xorshift(std::uint64_t seed) : x_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::uint64_t next() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 7;
        x_ ^= x_ << 17;
        return x_;
    }

  private:
    std::uint64_t x_;
};

// Fills `out` with `size` bytes of the kind of data `content` names; the same seed gives the same bytes.
inline void fill_content(std::string& out, Content content, std::uint64_t size, std::uint64_t seed) {
    out.clear();
    out.reserve(size + 128);
    Xorshift rng(seed);
    switch (content) {
    case Content::Noise:
        while (out.size() < size) {
            const std::uint64_t v = rng.next();
            out.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
        break;
    case Content::Text: {
        // Records of a game's data tables: fixed keys, ids, small numbers and strings of words from a
        // vocabulary of a few thousand, common words far more often than rare ones (about 3.5 : 1).
        static const std::vector<std::string> words = [] {
            std::vector<std::string> w;
            Xorshift g(7);
            for (int i = 0; i < 4096; ++i) {
                std::string s;
                const int len = 3 + static_cast<int>(g.next() % 9);
                for (int k = 0; k < len; ++k)
                    s += static_cast<char>('a' + g.next() % 26);
                w.push_back(s);
            }
            return w;
        }();
        auto word = [&](std::uint64_t r) -> const std::string& {
            const std::uint64_t a = r % words.size(), b = (r >> 16) % words.size();
            return words[a * b / words.size()];
        };
        for (std::uint64_t id = seed % 100000; out.size() < size; id += 1 + rng.next() % 3) {
            const std::uint64_t r = rng.next(), s = rng.next();
            out += "{\"id\":" + std::to_string(id) + ",\"key\":\"" + word(r >> 20) + "_" + word(s) +
                   "\",\"level\":" + std::to_string((r >> 44) % 90) + ",\"rate\":0." +
                   std::to_string((s >> 32) % 100) + ",\"name\":\"" + word(s >> 24) + " " + word(s >> 40) +
                   "\",\"tag\":\"" + word(rng.next()) + "\"}\n";
        }
        break;
    }
    case Content::Table:
        // Fixed-size records: a running id, small enums, a quantised value and a random hash.
        for (std::uint32_t id = 0; out.size() < size; ++id) {
            const std::uint64_t r = rng.next();
            const std::uint32_t fields[6] = {id,
                                             static_cast<std::uint32_t>(r % 16),
                                             static_cast<std::uint32_t>((r >> 8) % 300),
                                             static_cast<std::uint32_t>(1000 + (r >> 20) % 64),
                                             static_cast<std::uint32_t>(r >> 32),
                                             0};
            out.append(reinterpret_cast<const char*>(fields), sizeof fields);
        }
        break;
    }
    out.resize(size);
}

} // namespace launcher::bench
