#pragma once
// The one reader for every JSON record of the launcher (settings, release feed, bridge replies,
// calendar document). Strict where a damaged document must not be half-believed (duplicate keys,
// trailing text, wrong types, integer range), lenient where the producers differ (unknown keys,
// object or array form, absent vs null for optional members).
#include "platform/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

using Json = nlohmann::json;

// Parses one JSON document. Rejects a key given twice in one object ("duplicate field `k`"),
// any text after the document, a NUL byte, a leading byte-order mark and invalid UTF-8.
Result<Json> parse_json_strict(std::string_view text);

// Reads one plain value into `out`; returns the expected type's name when `value` does not fit.
// Integers must be whole numbers of the field's sign and width.
std::optional<std::string_view> read_json_value(const Json& value, std::string& out);
std::optional<std::string_view> read_json_value(const Json& value, bool& out);
std::optional<std::string_view> read_json_value(const Json& value, std::uint64_t& out);
std::optional<std::string_view> read_json_value(const Json& value, std::uint32_t& out);
std::optional<std::string_view> read_json_value(const Json& value, std::int64_t& out);
std::optional<std::string_view> read_json_value(const Json& value, std::int32_t& out);
std::optional<std::string_view> read_json_value(const Json& value, double& out);

// A view of one record: an object, or an array of the member values in declaration order.
// Field reads record the first error; later reads after an error do nothing.
class JsonRecord {
  public:
    // `fields` is the record's members in declaration order (used for the array form).
    JsonRecord(const Json& value, std::initializer_list<std::string_view> fields);

    // The member's value, or nullptr when it is absent (null counts as present here).
    const Json* find(std::string_view name) const;

    template <class T> JsonRecord& required(std::string_view name, T& out) {
        if (!ok()) return *this;
        const Json* v = find(name);
        if (!v) return fail_missing(name);
        read_into(name, *v, out);
        return *this;
    }

    // Absent or null → empty.
    template <class T> JsonRecord& optional(std::string_view name, std::optional<T>& out) {
        out.reset();
        if (!ok()) return *this;
        const Json* v = find(name);
        if (!v || v->is_null()) return *this;
        T value{};
        if (read_into(name, *v, value)) out = std::move(value);
        return *this;
    }

    // Absent → `out` keeps the default it holds; present (null is a wrong type) → read.
    template <class T> JsonRecord& defaulted(std::string_view name, T& out) {
        if (!ok()) return *this;
        const Json* v = find(name);
        if (!v) return *this;
        read_into(name, *v, out);
        return *this;
    }

    // Nested records and lists: `reader` fills `out` from the member's value or returns an error text.
    template <class T>
    JsonRecord& required_with(std::string_view name, T& out,
                              const std::function<std::string(const Json&, T&)>& reader) {
        if (!ok()) return *this;
        const Json* v = find(name);
        if (!v) return fail_missing(name);
        set_error(reader(*v, out));
        return *this;
    }
    template <class T>
    JsonRecord& optional_with(std::string_view name, std::optional<T>& out,
                              const std::function<std::string(const Json&, T&)>& reader) {
        out.reset();
        if (!ok()) return *this;
        const Json* v = find(name);
        if (!v || v->is_null()) return *this;
        T value{};
        std::string err = reader(*v, value);
        if (err.empty()) out = std::move(value);
        set_error(std::move(err));
        return *this;
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    void set_error(std::string text) {
        if (ok()) error_ = std::move(text);
    }

  private:
    template <class T> bool read_into(std::string_view name, const Json& v, T& out) {
        if (auto expected = read_json_value(v, out)) {
            fail_type(name, *expected);
            return false;
        }
        return true;
    }
    JsonRecord& fail_missing(std::string_view name);
    void fail_type(std::string_view name, std::string_view expected);

    const Json& value_;
    std::vector<std::string_view> fields_;
    std::string error_;
};

// Reads a JSON array whose elements are read by `element` (which returns an error text or "").
template <class T>
std::string read_json_list(const Json& value, std::vector<T>& out,
                           const std::function<std::string(const Json&, T&)>& element) {
    if (!value.is_array()) return "invalid type: expected a sequence";
    out.clear();
    out.reserve(value.size());
    for (const Json& item : value) {
        T v{};
        std::string err = element(item, v);
        if (!err.empty()) return err;
        out.push_back(std::move(v));
    }
    return {};
}

} // namespace launcher
