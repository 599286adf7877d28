/*
 * Carries a pair's key from its label to a file name. split_key_word picks the label word,
 * split_value_text makes it text, and split_file_name sets that text between the pieces
 * parse_split_pattern has cut. unsafe_split_name then judges both the text and the finished name,
 * since either alone can be unfit.
 */
#include "tools/split/split_names.h"

#include <climits>
#include <cstring>

#include "records/label.h"

namespace twine {

// Only the whole word matches, so "lev" is refused; key is left as it was on failure.
bool parse_split_key(std::string_view word, SplitKey& key) {
  static constexpr struct {
    std::string_view word;
    SplitKey key;
  } kKeys[] = {{"name", SplitKey::name},
               {"kind", SplitKey::kind},
               {"level", SplitKey::level},
               {"step", SplitKey::step}};
  for (const auto& k : kKeys) {
    if (word == k.word) {
      key = k.key;
      return true;
    }
  }
  return false;
}

std::string_view split_key_text(SplitKey key) {
  switch (key) {
    case SplitKey::name: return "name";
    case SplitKey::kind: return "kind";
    case SplitKey::level: return "level";
    case SplitKey::step: return "step";
  }
  return "";
}

std::int32_t split_key_word(SplitKey key, const std::int32_t* label) {
  switch (key) {
    case SplitKey::name: return label[kName];
    case SplitKey::kind: return label[kKind];
    case SplitKey::level: return label[kLevel];
    case SplitKey::step: return label[kStep];
  }
  return 0;
}

std::string split_value_text(SplitKey key, std::int32_t word) {
  if (key == SplitKey::level || key == SplitKey::step) return std::to_string(word);
  // A character word holds its characters in reading order in memory.
  char bytes[4];
  std::memcpy(bytes, &word, sizeof bytes);
  // Only trailing blanks go: "A B " gives "A B", and four blanks give an empty text, which
  // unsafe_split_name refuses.
  std::size_t n = sizeof bytes;
  while (n > 0 && bytes[n - 1] == ' ') --n;
  return std::string(bytes, n);
}

std::string_view default_split_pattern(SplitKey key) {
  switch (key) {
    case SplitKey::level: return "level_{}.rec";
    case SplitKey::step: return "step_{}.rec";
    case SplitKey::name:
    case SplitKey::kind: break;
  }
  return "{}.rec";
}

std::string parse_split_pattern(std::string_view text, SplitPattern& pattern) {
  if (text.empty()) return "--pattern: the pattern is empty";
  // Starting with one empty piece keeps the pieces one more than the {} marks: "{}.rec" gives ""
  // and ".rec".
  pattern.pieces.assign(1, std::string());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The NUL after the last character makes a closing brace at the very end count as lone.
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '/') return "--pattern: a / would put files outside the folder (use -d DIR)";
    if (c == '{' && next == '}') {
      pattern.pieces.emplace_back();
      // Steps over the second character of the pair, so "{{}}" reads as two literal braces and not
      // as a value mark.
      ++i;
    } else if ((c == '{' && next == '{') || (c == '}' && next == '}')) {
      pattern.pieces.back() += c;
      ++i;
    } else if (c == '{' || c == '}') {
      return "--pattern: a lone " + std::string(1, c) +
             " (write {} for the value, {{ or }} for a brace)";
    } else {
      pattern.pieces.back() += c;
    }
  }
  return {};
}

std::string split_file_name(const SplitPattern& pattern, std::string_view value) {
  std::string name;
  for (std::size_t i = 0; i < pattern.pieces.size(); ++i) {
    // With pieces "a", "b" and "" from "a{}b{}", the value X gives aXbX.
    if (i > 0) name += value;
    name += pattern.pieces[i];
  }
  return name;
}

std::string unsafe_split_name(std::string_view value, std::string_view file_name) {
  if (value.empty()) return "the value is empty once its trailing blanks are dropped";
  if (value == "." || value == "..") return "the value names a folder, not a file";
  for (const char c : value) {
    // Where char is signed, bytes from 0x80 up would be negative and wrongly fall below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/') return "the value holds a /, which would put its file outside the folder";
    if (byte < 0x20 || byte == 0x7f) return "the value holds a control character or a NUL";
  }
  if (file_name.empty()) return "the file name is empty";
  // A pattern of just "." parses well, so the finished name needs this check too.
  if (file_name == "." || file_name == "..") return "the file name names a folder";
  if (file_name.size() > NAME_MAX) {
    return "the file name is longer than " + std::to_string(NAME_MAX) + " bytes";
  }
  return {};
}

}  // namespace twine
