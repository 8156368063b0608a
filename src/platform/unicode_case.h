#pragma once
// Case of UTF-8 text by the Unicode tables (utf8proc), for case-blind search and upper-cased titles
// in any script. A build without the library handles ASCII letters only. Bytes that are not UTF-8
// are kept as they are.
#include <string>
#include <string_view>

namespace launcher::platform {

// Full case folding after canonical composition, so "Мира" and "мира", "ÉLAN" and "élan" (composed
// or not) fold alike.
std::string fold_case(std::string_view text);

// Each character's upper-case form ("élan" → "ÉLAN").
std::string upper_case(std::string_view text);

// Whether the Unicode tables are there (false: ASCII only).
bool unicode_case_tables();

} // namespace launcher::platform
