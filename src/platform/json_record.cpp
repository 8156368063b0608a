/*
 * Parses JSON more strictly than the library does and reads typed fields out of the result.
 * parse_json_strict turns text into a document or an error. JsonRecord then finds a field by name
 * in an object or by position in an array, and the read_json_value overloads convert it. They
 * return nothing on success and otherwise the name of the type they expected, which has the form
 * fail_type takes.
 */
#include "platform/json_record.h"

#include <fmt/format.h>

#include <limits>
#include <set>

namespace launcher {

Result<Json> parse_json_strict(std::string_view text) {
    // The parser would skip a byte-order mark silently; the files we read never carry one.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        return fail<Json>("expected value at line 1 column 1 (byte-order mark)");
    }
    // The parser takes a NUL byte for the end of the input and would accept whatever follows; a NUL
    // inside a string is invalid JSON anyway.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        // find counts from 0 and the message from 1: a NUL as the very first character is reported
        // at byte 1.
        return fail<Json>(fmt::format("parse error at byte {}: NUL byte in the document", nul + 1));
    }
    // One set of keys per object still open, innermost last, because a key may repeat across
    // objects but not within one. In {"a":{"a":1},"a":2} the inner "a" goes into its own set,
    // which is dropped at the closing brace; the last "a" meets the first and is the duplicate.
    std::vector<std::set<std::string>> open_objects;
    std::optional<std::string> duplicate; // "" is a key like any other
    auto on_event = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            open_objects.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            if (!open_objects.empty()) open_objects.pop_back();
            break;
        case Json::parse_event_t::key:
            // Only the first repeated key is kept for the message.
            if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second &&
                !duplicate) {
                duplicate = parsed.get<std::string>();
            }
            break;
        default:
            break;
        }
        // Returning false would make the parser discard the value just read.
        return true;
    };
    try {
        Json doc = Json::parse(text.begin(), text.end(), on_event, /*allow_exceptions=*/true,
                               /*ignore_comments=*/false);
        // Checked after the parse, so a syntax error anywhere in the text is reported ahead of a
        // duplicate.
        if (duplicate) return fail<Json>(fmt::format("duplicate field `{}`", *duplicate));
        return doc;
    } catch (const Json::exception& e) {
        return fail<Json>(e.what());
    }
}

namespace {

// Range-checks before it narrows, and leaves `out` untouched on failure. `name` is the type name
// handed back as the error.
template <class Int>
std::optional<std::string_view> read_int(const Json& v, Int& out, std::string_view name) {
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        // For an i32 the limit is 2147483647, so 3000000000 is refused rather than wrapped.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return name;
        out = static_cast<Int>(u);
        return std::nullopt;
    }
    if (v.is_number_integer()) { // negative
        auto i = v.get<std::int64_t>();
        // An unsigned target has no room for a negative number: -1 read as u32 gives back "u32".
        if constexpr (std::numeric_limits<Int>::is_signed) {
            if (i < static_cast<std::int64_t>(std::numeric_limits<Int>::min())) return name;
            out = static_cast<Int>(i);
            return std::nullopt;
        } else {
            return name;
        }
    }
    // Fractions end here, and so does 1.0: the parser stores it as floating point, and it is not
    // converted.
    return name;
}

} // namespace

std::optional<std::string_view> read_json_value(const Json& v, std::string& out) {
    if (!v.is_string()) return "a string";
    out = v.get<std::string>();
    return std::nullopt;
}
std::optional<std::string_view> read_json_value(const Json& v, bool& out) {
    if (!v.is_boolean()) return "a boolean";
    out = v.get<bool>();
    return std::nullopt;
}
std::optional<std::string_view> read_json_value(const Json& v, std::uint64_t& out) {
    return read_int(v, out, "u64");
}
std::optional<std::string_view> read_json_value(const Json& v, std::uint32_t& out) {
    return read_int(v, out, "u32");
}
std::optional<std::string_view> read_json_value(const Json& v, std::int64_t& out) {
    return read_int(v, out, "i64");
}
std::optional<std::string_view> read_json_value(const Json& v, std::int32_t& out) {
    return read_int(v, out, "i32");
}
std::optional<std::string_view> read_json_value(const Json& v, double& out) {
    // Integers are accepted too; beyond 2^53 they may lose their last digits in a double.
    if (!v.is_number()) return "f64";
    out = v.get<double>();
    return std::nullopt;
}

JsonRecord::JsonRecord(const Json& value, std::initializer_list<std::string_view> fields)
    : value_(value), fields_(fields) {
    if (value_.is_array()) {
        // A shorter array is accepted, and find() reports its missing tail as absent fields. A
        // longer one has elements no field name stands for.
        if (value_.size() > fields_.size()) {
            error_ = fmt::format("invalid length {}, expected {} elements", value_.size(), fields_.size());
        }
    } else if (!value_.is_object()) {
        error_ = "invalid type: expected a map or a sequence";
    }
}

// A null pointer means the field is absent; a field that holds JSON null is found and returned
// like any other value.
const Json* JsonRecord::find(std::string_view name) const {
    if (value_.is_object()) {
        auto it = value_.find(name);
        return it == value_.end() ? nullptr : &*it;
    }
    if (value_.is_array()) {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            // The order of `fields_` gives the position: with fields a, b, c and the array [1,2],
            // b yields 2 and c yields nullptr.
            if (fields_[i] == name) return i < value_.size() ? &value_[i] : nullptr;
        }
    }
    return nullptr;
}

// Returns the record itself so that the call can end a chain.
JsonRecord& JsonRecord::fail_missing(std::string_view name) {
    set_error(fmt::format("missing field `{}`", name));
    return *this;
}

// `expected` reads as the end of the sentence, as in "expected a string" or "expected u32".
void JsonRecord::fail_type(std::string_view name, std::string_view expected) {
    set_error(fmt::format("invalid type for `{}`: expected {}", name, expected));
}

} // namespace launcher
