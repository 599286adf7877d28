// Reading the text form of record pairs back, one line at a time. Each call
// either takes what it names from the line or leaves an explanation of what
// was expected instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace twine {

class LineCursor {
 public:
  explicit LineCursor(std::string_view line) : rest_(line) {}

  // True when only blanks (or a carriage return) are left.
  bool at_end() const;

  // Blanks, then `word` followed by a blank or the end of the line.
  bool keyword(std::string_view word);

  // Blanks, then a decimal integer within [lo, hi]. `what` names the value
  // in the explanation when it is missing or out of range.
  bool integer(std::int64_t& value, std::int64_t lo, std::int64_t hi, std::string_view what);

  // Blanks, then a quoted string (escapes \" \\ \xHH); its bytes replace
  // `bytes`.
  bool quoted(std::string& bytes, std::string_view what);

  // Blanks, then a label text field: one to four characters up to a blank
  // (no quote or backslash), or a quoted string of at most four bytes;
  // either is filled with blanks to four. The result is the character word
  // of those bytes.
  bool text_word(std::int32_t& word, std::string_view what);

  // What the last failing call expected, for the error message.
  const std::string& expected() const { return expected_; }

 private:
  void skip_blanks();
  bool fail(std::string text);

  std::string_view rest_;
  std::string expected_;
};

// A line to pass over: empty, only blanks, or a comment starting with '#'.
bool is_comment(std::string_view line);

}  // namespace twine
