#pragma once
// A corpus made of real files: a tree on disk (such as /usr) zipped by Info-ZIP at its default
// level, as game data is packed, with the installed marker last. Generated corpora compress far
// better than programs and libraries do, which flatters every side that inflates. Names the
// launcher refuses (a ':' or a device name, two paths that differ only in case) are left out, and
// so are names outside ASCII and with a backslash, which the tools would write differently.
// The manifest (size, CRC, name) comes from the archive's own directory, so a tree that changes
// later never disagrees with its archive.
#include "archive_corpus.h"
#include "gamedata/archive.h"

#include <zip.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace launcher::bench {

struct TreeCorpusOptions {
    std::vector<std::filesystem::path> trees; // --corpus-from DIR, once or more
    double limit_gb = 0;                      // --corpus-limit-gb N: the first N GB of files (0: all)
};

inline TreeCorpusOptions tree_corpus_options(int argc, char** argv) {
    TreeCorpusOptions t;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--corpus-from") t.trees.push_back(std::filesystem::absolute(argv[++i]));
        if (flag == "--corpus-limit-gb") t.limit_gb = std::atof(argv[++i]);
    }
    return t;
}

namespace tree_detail {

// Whether the launcher would install `name` (below "contents/") as the tools do.
inline bool installable(const std::string& name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\\' || c == '\n') return false;
    // A name Windows cannot hold comes back as a refusal, without a place.
    const auto relative = contents_relative_path(name).relative;
    return relative && name == "contents/" + relative->generic_string();
}

inline std::string folded(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

inline bool read_manifest(const std::filesystem::path& manifest, Corpus& c) {
    std::ifstream in(manifest);
    CorpusEntry e;
    while (in >> e.size >> e.crc) {
        in.get();
        if (!std::getline(in, e.name)) return false;
        c.uncompressed += e.size;
        c.entries.push_back(e);
    }
    return !c.entries.empty();
}

} // namespace tree_detail

// The archive of `t.trees` and its manifest, from the cache when an earlier run made them.
inline Corpus corpus_from_trees(const Options& options, const TreeCorpusOptions& t) {
    namespace fs = std::filesystem;
    std::string key;
    for (const fs::path& tree : t.trees)
        key += tree.string() + "\n";
    key += std::to_string(t.limit_gb);
    const std::string stem = "tree-" + std::to_string(std::hash<std::string>{}(key) % 1000000007) + "-v1";
    Corpus c;
    c.archive = options.cache / (stem + ".zip");
    const fs::path manifest = options.cache / (stem + ".manifest");
    if (fs::exists(c.archive) && tree_detail::read_manifest(manifest, c)) return c;
    c = {};
    c.archive = options.cache / (stem + ".zip");

    // The trees appear below contents/ under their own folder names, through links in a staging
    // folder, beside the marker.
    const fs::path staging = options.cache / (stem + ".staging");
    fs::remove_all(staging);
    fs::create_directories(staging / "contents" / "manifest");
    std::vector<std::string> names;
    std::set<std::string> seen;
    std::uint64_t total = 0;
    const std::uint64_t limit = static_cast<std::uint64_t>(t.limit_gb * 1e9);
    bool full = false;
    for (const fs::path& tree : t.trees) {
        const std::string top = tree.filename().string();
        fs::create_directory_symlink(tree, staging / "contents" / top);
        std::vector<std::pair<std::string, std::uint64_t>> files;
        std::error_code ec;
        for (auto it =
                 fs::recursive_directory_iterator(tree, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file() || it->is_symlink()) continue;
            const std::string name =
                "contents/" + top + "/" + it->path().lexically_relative(tree).generic_string();
            files.emplace_back(name, it->file_size());
        }
        std::sort(files.begin(), files.end());
        for (const auto& [name, size] : files) {
            if (limit > 0 && total + size > limit) {
                full = true;
                break;
            }
            if (!tree_detail::installable(name) || !seen.insert(tree_detail::folded(name)).second) continue;
            names.push_back(name);
            total += size;
        }
        if (full) break;
    }
    const std::string marker = std::string(INSTALLED_MARKER_ENTRY);
    {
        std::string text;
        fill_content(text, Content::Text, 512, 1);
        std::ofstream(staging / marker, std::ios::binary).write(text.data(), 512);
    }
    names.push_back(marker);
    {
        std::ofstream list(staging / "names.txt");
        for (const std::string& n : names)
            list << n << '\n';
    }
    std::printf("zipping %zu files (%.2f GB) of %zu tree(s) into %s ...\n", names.size(),
                static_cast<double>(total) / 1e9, t.trees.size(), c.archive.c_str());
    std::fflush(stdout);
    fs::remove(c.archive);
    if (!run_command("cd " + quoted(staging) + " && zip -q " + quoted(c.archive) + " -@ < names.txt")) {
        std::fprintf(stderr, "zip failed\n");
        std::exit(1);
    }
    fs::remove_all(staging);

    int err = 0;
    zip_t* za = zip_open(c.archive.c_str(), ZIP_RDONLY, &err);
    if (!za) {
        std::fprintf(stderr, "cannot read %s\n", c.archive.c_str());
        std::exit(1);
    }
    std::ofstream out(manifest);
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        const std::string name = st.name;
        if (name.empty() || name.back() == '/') continue;
        c.entries.push_back({name, Content::Noise, st.size, st.crc});
        c.uncompressed += st.size;
        out << st.size << ' ' << st.crc << ' ' << name << '\n';
    }
    zip_discard(za);
    return c;
}

} // namespace launcher::bench
