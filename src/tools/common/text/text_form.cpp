/*
 * Writes label and data words as text and decides which bytes may stand bare. One escaping routine
 * serves both quoted and unquoted text; only the quoted form also escapes the quote and the
 * backslash. Label lines are put together from number and text fields, while data lines follow the
 * label's kind: text records become quoted strings, others columns of integers. Nothing here keeps
 * state; results are returned or appended to the caller's string.
 */
#include "tools/common/text/text_form.h"

#include <cstring>

#include "records/label.h"

namespace twine {
namespace {

bool printable_byte(unsigned char c) { return c >= 0x20 && c <= 0x7e; }

// The escaped form of one byte inside quotes.
void append_escaped(std::string& out, unsigned char c, bool escape_quotes) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (escape_quotes && (c == '"' || c == '\\')) {
    out += '\\';
    out += static_cast<char>(c);
  } else if (printable_byte(c)) {
    out += static_cast<char>(c);
  } else {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

}  // namespace

std::string number_field(std::int64_t value, int w) {
  std::string digits = std::to_string(value);
  const auto width = static_cast<std::size_t>(w > 0 ? w : 0);
  // Digits that just fill the width take this path too, which keeps the blank in front: 123 in 3
  // columns becomes four characters, in 5 columns two blanks and 123.
  if (digits.size() >= width) return " " + digits;
  return std::string(width - digits.size(), ' ') + digits;
}

std::string quote_bytes(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) append_escaped(out, static_cast<unsigned char>(c), true);
  out += '"';
  return out;
}

void append_printable(std::string& out, std::string_view text) {
  // Most names need no escape: copied whole (a wide run lists thousands).
  std::size_t plain = 0;
  while (plain < text.size() && printable_byte(static_cast<unsigned char>(text[plain]))) ++plain;
  out.append(text.substr(0, plain));
  // From the first unprintable byte on, each byte is looked at; quotes and backslashes stay bare,
  // as no quotes enclose the result.
  for (char c : text.substr(plain)) append_escaped(out, static_cast<unsigned char>(c), false);
}

std::string printable(std::string_view text) {
  std::string out;
  append_printable(out, text);
  return out;
}

std::string text_field(std::int32_t word) {
  char bytes[4];
  std::memcpy(bytes, &word, sizeof bytes);
  // Shown as it is: one to four characters without blanks, then blanks.
  std::size_t n = 0;
  while (n < 4 && bytes[n] != ' ' && printable_byte(static_cast<unsigned char>(bytes[n])) &&
         bytes[n] != '"' && bytes[n] != '\\') {
    ++n;
  }
  // Four blanks have no leading characters and are quoted. "AB" and two blanks stay as they are;
  // "A B" and a blank is quoted, since a character follows a blank.
  bool raw = n > 0;
  for (std::size_t i = n; i < 4; ++i) raw = raw && bytes[i] == ' ';
  const std::string_view view(bytes, sizeof bytes);
  return raw ? std::string(view) : quote_bytes(view);
}

std::string text_field_trimmed(std::int32_t word) {
  std::string field = text_field(word);
  // A bare field cannot begin with a quote, so the first character tells the forms apart; blanks
  // inside quotes are kept.
  if (field.front() != '"') field.erase(field.find_last_not_of(' ') + 1);
  return field;
}

bool is_text_kind(const std::int32_t* label) {
  const KindWords& kinds = kind_words();
  return label[kKind] == kinds.labl_kind || label[kKind] == kinds.char_kind;
}

std::string label_line(std::int64_t number, std::int64_t offset, const std::int32_t* label) {
  // Kind to packing density in the columns of the listing's first-label
  // line (a blank, kind, step in 10, two blanks, name, level in 10, the
  // rest in 6).
  return std::string(kPairKeyword) + number_field(number, 7) + " @" + number_field(offset, 11) +
         "  " + text_field(label[kKind]) + number_field(label[kStep], 10) + "  " +
         text_field(label[kName]) + number_field(label[kLevel], 10) +
         number_field(label[kDim1], 6) + number_field(label[kDim2], 6) +
         number_field(label[kAux], 6) + number_field(label[kNpack], 6);
}

void append_data(std::string& out, const std::int32_t* label, const std::int32_t* data,
                 std::int32_t n) {
  const bool text = is_text_kind(label);
  out += text ? kTextKeyword : kDataKeyword;
  out += ' ';
  out += std::to_string(n);
  out += '\n';
  // The announcing line is written even for no words, and `data` is then not touched.
  if (n <= 0) return;
  if (text) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), 4 * static_cast<std::size_t>(n));
    // substr cuts the last piece short: 17 words are 68 bytes, shown as lines of 64 and 4.
    for (std::size_t at = 0; at < bytes.size(); at += kTextBytesPerLine) {
      out += quote_bytes(bytes.substr(at, kTextBytesPerLine));
      out += '\n';
    }
    return;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    out += number_field(data[i], kWordColumns);
    // One newline ends a full line or the last one: 8 words give lines of six and two, 12 words
    // two full lines.
    if ((i + 1) % kWordsPerLine == 0 || i + 1 == n) out += '\n';
  }
}

}  // namespace twine
