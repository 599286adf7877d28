// The text form of record pairs that twine-dump prints and twine-gen reads:
// label lines, data lines and quoted text.
//
// A pair is a label line, a data line announcing the number of data words,
// and the data: integer words several to a line, or, for text records,
// quoted strings of the words' bytes in reading order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace twine {

// Integer words on one data line, and the columns each takes.
inline constexpr int kWordsPerLine = 6;
inline constexpr int kWordColumns = 12;

// Bytes of text shown on one quoted line.
inline constexpr std::size_t kTextBytesPerLine = 64;

// The keywords that start the lines of a pair.
inline constexpr std::string_view kPairKeyword = "pair";
inline constexpr std::string_view kDataKeyword = "data";
inline constexpr std::string_view kTextKeyword = "text";

// A decimal integer right-aligned in w columns, always with at least one
// blank before it: a value too wide for its columns widens the field
// instead of turning to asterisks, so that every value can be read back.
std::string number_field(std::int64_t value, int w);

// The bytes as a quoted string: printable ASCII as itself, the quote and
// the backslash escaped, every other byte as \xHH.
std::string quote_bytes(std::string_view bytes);

// A label text field (kind or name; a character word): its four characters
// as they are when they are one to four printable characters other than
// the blank, the quote and the backslash, followed by blanks only;
// otherwise quoted.
std::string text_field(std::int32_t word);

// A text field for a message: as text_field, without trailing blanks when
// it is shown as it is.
std::string text_field_trimmed(std::int32_t word);

// True for the kinds whose data are text ("LABL" and "CHAR").
bool is_text_kind(const std::int32_t* label);

// The label line of pair `number` whose label record starts at byte
// `offset`. After the pair number and offset it shows the label as the
// listing's first-label line does.
std::string label_line(std::int64_t number, std::int64_t offset, const std::int32_t* label);

// Appends the data line and the data of a pair (n data words, in-memory
// form) to `out`, each line ending in a newline.
void append_data(std::string& out, const std::int32_t* label, const std::int32_t* data,
                 std::int32_t n);

// A file name or other text as it may stand on one line: non-printable
// bytes escaped, no quotes added.
std::string printable(std::string_view text);

// printable(text) appended to `out`.
void append_printable(std::string& out, std::string_view text);

}  // namespace twine
