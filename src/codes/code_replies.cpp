#include "codes/code_replies.h"

#include "platform/json_record.h"

#include <fmt/format.h>

namespace launcher {

namespace {

std::string read_preset(const Json& v, CodePreset& p) {
    JsonRecord r(v, {"id", "label", "category", "amount", "rewardId"});
    r.required("id", p.id)
        .required("label", p.label)
        .required("category", p.category)
        .defaulted("amount", p.amount)
        .defaulted("rewardId", p.reward_id);
    return r.error();
}

std::string read_code(const Json& v, std::string& out) {
    if (auto expected = read_json_value(v, out)) return fmt::format("invalid type: expected {}", *expected);
    // A code goes onto the plate and the clipboard as it is; a control character (a NUL cuts the
    // text short, a line break splits one code into two) means the reply is damaged.
    for (const char ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return fmt::format("a code holds the control character {:#04x}", c);
    }
    return {};
}

} // namespace

Result<PresetCatalogReply> read_preset_catalog_reply(std::string_view text) {
    auto doc = parse_json_strict(text);
    if (!doc) return fail<PresetCatalogReply>(doc.error());
    PresetCatalogReply out;
    JsonRecord r(*doc, {"presets"});
    if (r.ok() && r.find("presets")) {
        r.required_with<std::vector<CodePreset>>("presets", out.presets,
                                                 [](const Json& v, std::vector<CodePreset>& list) {
                                                     return read_json_list<CodePreset>(v, list, read_preset);
                                                 });
    }
    if (!r.ok()) return fail<PresetCatalogReply>(r.error());
    return out;
}

Result<GeneratedCodesReply> read_generated_codes_reply(std::string_view text) {
    auto doc = parse_json_strict(text);
    if (!doc) return fail<GeneratedCodesReply>(doc.error());
    GeneratedCodesReply out;
    JsonRecord r(*doc, {"ok", "codes"});
    r.defaulted("ok", out.ok);
    if (r.ok() && r.find("codes")) {
        r.required_with<std::vector<std::string>>("codes", out.codes,
                                                  [](const Json& v, std::vector<std::string>& list) {
                                                      return read_json_list<std::string>(v, list, read_code);
                                                  });
    }
    if (!r.ok()) return fail<GeneratedCodesReply>(r.error());
    return out;
}

} // namespace launcher
