#pragma once
// What the patch-notes area shows for a given feed outcome; the panel only paints it.
#include "core/android_release.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// The notes' lines: split at "\n" (a "\r" before it belongs to the separator), trimmed of white
// space at both ends, empty lines dropped.
std::vector<std::string> patch_note_lines(std::string_view notes);

inline constexpr const char* FETCHING_NOTES_TEXT = "Fetching live patch notes...";
inline constexpr const char* NO_NOTES_TEXT = "No patch notes available.";

// An error text from outside (the client's or the reader's wording may quote the reply) is shown
// cut to this many characters.
inline constexpr std::size_t MAX_NOTES_ERROR = 300;

// Each line is cut at MAX_DRAWN_LINE characters.
struct PatchNotesModel {
    enum class Kind { Fetching, Error, Notes };
    Kind kind = Kind::Fetching;
    std::string message;              // Fetching: the waiting text; Error: the feed's error text
    std::vector<std::string> bullets; // Notes: "•  line" labels
};

PatchNotesModel patch_notes_model(const std::optional<AndroidRelease>& release,
                                  const std::optional<std::string>& release_error);

} // namespace launcher
