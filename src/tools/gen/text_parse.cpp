/*
 * Takes a line apart from left to right, holding the unread rest as a view. The methods that take
 * a token skip leading blanks, check the token and what follows it, then move past it. On failure
 * they leave the caller's value untouched and keep a text of what was expected, so calls can be
 * chained with || and the explanation fetched once.
 */
#include "tools/gen/text_parse.h"

#include <cstring>

namespace twine {
namespace {

// The carriage return counts as a blank so that lines ending in CR LF read like the others.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Zero is a valid digit, so callers must test for >= 0.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void LineCursor::skip_blanks() {
  while (!rest_.empty() && blank(rest_.front())) rest_.remove_prefix(1);
}

bool LineCursor::fail(std::string text) {
  expected_ = std::move(text);
  return false;
}

bool LineCursor::at_end() const {
  for (char c : rest_) {
    if (!blank(c)) return false;
  }
  return true;
}

bool LineCursor::keyword(std::string_view word) {
  skip_blanks();
  // A rest shorter than the word simply compares unequal. The second test refuses a longer word
  // that only begins with it, such as "pairs" for "pair".
  if (rest_.substr(0, word.size()) != word ||
      (rest_.size() > word.size() && !blank(rest_[word.size()]))) {
    return fail("'" + std::string(word) + "'");
  }
  rest_.remove_prefix(word.size());
  return true;
}

bool LineCursor::integer(std::int64_t& value, std::int64_t lo, std::int64_t hi,
                         std::string_view what) {
  const std::string range =
      std::string(what) + " (an integer from " + std::to_string(lo) + " to " + std::to_string(hi) + ")";
  skip_blanks();
  std::size_t at = 0;
  const bool negative = !rest_.empty() && rest_[0] == '-';
  if (negative) ++at;
  // Nineteen digits always fit 64 bits; more cannot be in any range asked for.
  std::uint64_t magnitude = 0;
  const std::size_t first = at;
  while (at < rest_.size() && rest_[at] >= '0' && rest_[at] <= '9') {
    if (at - first == 19) return fail(range);
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(rest_[at] - '0');
    ++at;
  }
  // Refuses a lone minus sign as well as digits with something attached, such as "12x".
  if (at == first || (at < rest_.size() && !blank(rest_[at]))) return fail(range);
  constexpr std::uint64_t kMaxMagnitude = 9223372036854775807u;
  // The negative side reaches one further: 9223372036854775808 passes only after a minus sign.
  if (magnitude > kMaxMagnitude + (negative ? 1u : 0u)) return fail(range);
  // Negated in unsigned arithmetic: the most negative value has no positive twin.
  const auto v = static_cast<std::int64_t>(negative ? 0u - magnitude : magnitude);
  if (v < lo || v > hi) return fail(range);
  value = v;
  rest_.remove_prefix(at);
  return true;
}

bool LineCursor::quoted(std::string& bytes, std::string_view what) {
  const std::string expect = std::string(what) + " as a quoted string";
  skip_blanks();
  if (rest_.empty() || rest_[0] != '"') return fail(expect);
  std::string out;
  std::size_t at = 1;
  for (;;) {
    if (at >= rest_.size()) return fail(expect + " (no closing quote)");
    const char c = rest_[at];
    if (c == '"') break;
    if (c != '\\') {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
        return fail(expect + " (a byte that is not printable must be written \\xHH)");
      }
      out += c;
      ++at;
      continue;
    }
    // A backslash that ends the line gives a zero byte here, which matches no escape and so ends
    // in the error below.
    const char e = at + 1 < rest_.size() ? rest_[at + 1] : '\0';
    if (e == '"' || e == '\\') {
      out += e;
      at += 2;
    } else if (e == 'x' && at + 3 < rest_.size() && hex_digit(rest_[at + 2]) >= 0 &&
               hex_digit(rest_[at + 3]) >= 0) {
      // For example, \x41 gives 16 * 4 + 1 = 65. The length test above comes first so that both
      // digits lie inside the line.
      out += static_cast<char>(16 * hex_digit(rest_[at + 2]) + hex_digit(rest_[at + 3]));
      at += 4;
    } else {
      return fail(expect + " (escapes are \\\", \\\\ and \\xHH)");
    }
  }
  ++at;  // the closing quote
  if (at < rest_.size() && !blank(rest_[at])) return fail("a blank after the closing quote");
  bytes = std::move(out);
  rest_.remove_prefix(at);
  return true;
}

bool LineCursor::text_word(std::int32_t& word, std::string_view what) {
  const std::string expect =
      std::string(what) + " (up to four characters, or a quoted string of up to four bytes)";
  skip_blanks();
  // Filled with blanks beforehand, so a short field needs no padding step: AB becomes A, B and two
  // blanks.
  char four[4] = {' ', ' ', ' ', ' '};
  if (!rest_.empty() && rest_[0] == '"') {
    std::string bytes;
    if (!quoted(bytes, what)) return false;
    if (bytes.size() > 4) return fail(expect);
    std::memcpy(four, bytes.data(), bytes.size());
  } else {
    std::size_t n = 0;
    while (n < rest_.size() && !blank(rest_[n])) {
      const auto c = static_cast<unsigned char>(rest_[n]);
      if (n == 4 || c < 0x20 || c > 0x7e || c == '"' || c == '\\') return fail(expect);
      four[n] = rest_[n];
      ++n;
    }
    rest_.remove_prefix(n);
  }
  // Copies the bytes in memory order, so the characters keep their places whatever the byte order
  // of the machine.
  std::memcpy(&word, four, sizeof word);
  return true;
}

// Only a '#' that is the first character after blanks counts; one inside quoted text does not hide
// the line.
bool is_comment(std::string_view line) {
  for (char c : line) {
    if (c == '#') return true;
    if (!blank(c)) return false;
  }
  return true;
}

}  // namespace twine
