// The key twine-split files pairs by, the text of a key's value, and the
// file name a pattern makes of that text, with the checks that keep every
// file a plain name inside the output folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twine {

enum class SplitKey { name, kind, level, step };

// The key as the user writes it after --by ("name"); false for any other word.
bool parse_split_key(std::string_view word, SplitKey& key);

// The key as --by names it, for messages ("name").
std::string_view split_key_text(SplitKey key);

// The key's label word in a pair's label (in-memory form).
std::int32_t split_key_word(SplitKey key, const std::int32_t* label);

// The text of a value: a name or kind as its four characters without the
// trailing blanks (as the listing shows them), a level or step in decimal.
std::string split_value_text(SplitKey key, std::int32_t word);

// A file name pattern: the literal pieces around each "{}". A pattern
// without "{}" has one piece and names the same file for every value.
struct SplitPattern {
  std::vector<std::string> pieces;
};

// The pattern used when none is given: "{}.rec" for names and kinds,
// "level_{}.rec" and "step_{}.rec" for levels and steps.
std::string_view default_split_pattern(SplitKey key);

// Parses a pattern: "{}" stands for the value, "{{" and "}}" for a brace.
// Returns what is wrong with it (a lone brace, a "/", nothing at all),
// empty when nothing is.
std::string parse_split_pattern(std::string_view text, SplitPattern& pattern);

// The file name the pattern makes of a value's text.
std::string split_file_name(const SplitPattern& pattern, std::string_view value);

// Why a value or the file name made of it cannot name a file in the output
// folder, empty when it can: an empty value, one holding "/", a NUL or
// another control byte, "." or "..", and a file name that is empty, "."
// or "..", or longer than a name may be.
std::string unsafe_split_name(std::string_view value, std::string_view file_name);

}  // namespace twine
