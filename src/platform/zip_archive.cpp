#include "platform/zip_archive.h"

#include "platform/file_copy.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace launcher::platform {

namespace {

std::string error_text(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

} // namespace

Result<ZipByteSource> ZipByteSource::open_file(const std::filesystem::path& path) {
    std::FILE* file = open_file_for_reading(path);
    if (!file) return fail<ZipByteSource>(std::generic_category().message(errno));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    if (!source) {
        std::fclose(file);
        return fail<ZipByteSource>(error_text(&error));
    }
    zip_error_fini(&error);
    return ZipByteSource(source);
}

ZipByteSource::ZipByteSource(ZipByteSource&& other) noexcept
    : source_(std::exchange(other.source_, nullptr)) {}
ZipByteSource& ZipByteSource::operator=(ZipByteSource&& other) noexcept {
    std::swap(source_, other.source_);
    return *this;
}
ZipByteSource::~ZipByteSource() {
    if (source_) zip_source_free(source_);
}

Result<std::size_t> ZipEntryReader::read(std::span<char> out) {
    zip_int64_t n = zip_fread(file_, out.data(), out.size());
    if (n < 0) return fail<std::size_t>(zip_file_strerror(file_));
    return static_cast<std::size_t>(n);
}

ZipEntryReader::ZipEntryReader(ZipEntryReader&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)) {}
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&& other) noexcept {
    std::swap(file_, other.file_);
    return *this;
}
ZipEntryReader::~ZipEntryReader() {
    if (file_) zip_fclose(file_);
}

Result<ZipArchive> ZipArchive::open(ZipByteSource source) {
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(source.source_, ZIP_RDONLY, &error);
    if (!archive) return fail<ZipArchive>(error_text(&error)); // the source is still ours and freed
    zip_error_fini(&error);
    source.source_ = nullptr; // the archive owns it now
    return ZipArchive(archive);
}

Result<ZipArchive> ZipArchive::open_file(const std::filesystem::path& path) {
    auto source = ZipByteSource::open_file(path);
    if (!source) return fail<ZipArchive>(source.error());
    return open(std::move(*source));
}

std::uint64_t ZipArchive::entry_count() const {
    zip_int64_t n = zip_get_num_entries(archive_, 0);
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::optional<std::string> ZipArchive::entry_name(std::uint64_t index) const {
    const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_GUESS);
    if (!name) return std::nullopt;
    return std::string(name);
}

Result<std::uint64_t> ZipArchive::entry_size(std::uint64_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, index, 0, &st) != 0) return fail<std::uint64_t>(zip_strerror(archive_));
    if (!(st.valid & ZIP_STAT_SIZE)) return fail<std::uint64_t>("entry size unknown");
    return static_cast<std::uint64_t>(st.size);
}

Result<std::uint64_t> ZipArchive::find_entry(const std::string& name) const {
    zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_ENC_GUESS);
    if (index < 0) return fail<std::uint64_t>(zip_strerror(archive_));
    return static_cast<std::uint64_t>(index);
}

Result<ZipEntryReader> ZipArchive::open_entry(std::uint64_t index) {
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (!file) return fail<ZipEntryReader>(zip_strerror(archive_));
    return ZipEntryReader(file);
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept : archive_(std::exchange(other.archive_, nullptr)) {}
ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
    std::swap(archive_, other.archive_);
    return *this;
}
ZipArchive::~ZipArchive() {
    if (archive_) zip_discard(archive_);
}

} // namespace launcher::platform
