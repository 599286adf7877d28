/*
 * Rebuilds record pairs from text with a small state machine fed one line at a time. A pair line
 * fills the label at the start of the buffer and fixes how many data words must follow; the data
 * line has to repeat that number, and word or text lines then fill the buffer behind the label.
 * When the last word or byte arrives the reader reports a pair and waits for the next pair line. A
 * line that does not fit yields an error, with the expectation kept as text.
 */
#include "tools/gen/pair_text.h"

#include <cstring>

#include "records/label.h"
#include "records/words.h"
#include "tools/common/text/text_form.h"
#include "tools/gen/text_parse.h"

namespace twine {
namespace {

constexpr std::int64_t kMinWord = -2147483648LL;
constexpr std::int64_t kMaxWord = 2147483647LL;
constexpr std::int64_t kMaxOffset = 9223372036854775807LL;

}  // namespace

// The text is worded to follow "expected " in the caller's message. state_ stays as it was, and
// finish() calls this for the message alone.
PairReader::Step PairReader::fail(std::string what) {
  expected_ = std::move(what);
  return Step::error;
}

// The next pair line writes its label over this one in the same buffer, so the caller must use the
// pair before it passes another line.
PairReader::Step PairReader::complete() {
  state_ = State::label;
  len_ = kLabelWords + want_;
  return Step::pair;
}

PairReader::Step PairReader::line(std::string_view text) {
  // Tested before the state, so comments may also stand between the lines of one pair.
  if (is_comment(text)) return Step::more;
  switch (state_) {
    case State::label: return label_line(text);
    case State::data_line: return data_line(text);
    case State::words: return words_line(text);
    case State::text: return text_line(text);
  }
  return Step::error;
}

bool PairReader::finish() {
  switch (state_) {
    case State::label: return true;
    case State::data_line: fail("the data line of the last pair"); return false;
    case State::words:
      fail(std::to_string(want_ - have_) + (want_ - have_ == 1 ? " more data word" : " more data words") +
           " of the last pair");
      return false;
    case State::text:
      // With 3 words announced and 5 bytes taken, 4 * 3 - 5 = 7 bytes are missing.
      fail(std::to_string(4 * static_cast<std::size_t>(want_) - text_bytes_) +
           " more bytes of text of the last pair");
      return false;
  }
  return false;
}

PairReader::Step PairReader::label_line(std::string_view text) {
  LineCursor c(text);
  std::int64_t number = 0, offset = 0, v = 0;
  if (!c.keyword(kPairKeyword)) {
    return fail("a pair line: pair NUMBER @ OFFSET KIND STEP NAME LEVEL DIM1 DIM2 AUX NPACK");
  }
  // The pair number and offset are shown for the reader and not checked,
  // so that pairs may be added, dropped or moved by hand.
  if (!c.integer(number, 1, kMaxOffset, "the pair number") || !c.keyword("@") ||
      !c.integer(offset, 0, kMaxOffset, "the byte offset")) {
    return fail(c.expected());
  }
  std::int32_t* label = buf_;
  static constexpr const char* kIntegerFields[] = {"", "the step", "", "the level", "dim1",
                                                   "dim2", "aux", "the packing density"};
  for (int f = 0; f < kLabelWords; ++f) {
    if (f == kKind || f == kName) {
      if (!c.text_word(label[f], f == kKind ? "the kind" : "the name")) return fail(c.expected());
    } else {
      if (!c.integer(v, kMinWord, kMaxWord, kIntegerFields[f])) return fail(c.expected());
      label[f] = static_cast<std::int32_t>(v);
    }
  }
  if (!c.at_end()) return fail("the end of the line after the packing density");

  ensure_machtyp();
  // The label takes the first kLabelWords of the buffer, so only the rest is offered to the data.
  // The later lines rely on this limit: they store up to want_ words without looking at capacity_
  // again.
  const DataWords data = label_data_words(label, machtyp, capacity_ - kLabelWords);
  switch (data.fault) {
    case DataWordsFault::none: break;
    case DataWordsFault::bad_packing: return fail("a packing density within -32..32");
    case DataWordsFault::negative:
      return fail("a label that implies a data record of 0 words or more");
    case DataWordsFault::over_room:
      return fail("a label that implies at most " + std::to_string(capacity_ - kLabelWords) +
                  " data words (it implies " + std::to_string(data.count) + ")");
  }
  want_ = static_cast<std::int32_t>(data.count);
  have_ = 0;
  text_bytes_ = 0;
  state_ = State::data_line;
  return Step::more;
}

PairReader::Step PairReader::data_line(std::string_view text) {
  const bool is_text = is_text_kind(buf_);
  const std::string_view keyword = is_text ? kTextKeyword : kDataKeyword;
  const std::string expect = "'" + std::string(keyword) + " " + std::to_string(want_) +
                             "' (the number of data words the label implies)";
  LineCursor c(text);
  std::int64_t n = 0;
  if (!c.keyword(keyword) || !c.integer(n, 0, kMaxWord, "the number of data words") ||
      !c.at_end() || n != want_) {
    return fail(expect);
  }
  // A pair without data words has no further lines, so it must complete here.
  if (want_ == 0) return complete();
  state_ = is_text ? State::text : State::words;
  return Step::more;
}

PairReader::Step PairReader::words_line(std::string_view text) {
  LineCursor c(text);
  std::int32_t* data = buf_ + kLabelWords;
  while (!c.at_end()) {
    std::int64_t v = 0;
    if (!c.integer(v, kMinWord, kMaxWord, "a data word")) return fail(c.expected());
    // Checked before the store, so a surplus word is never written behind the announced data.
    if (have_ == want_) {
      return fail("no more than the " + std::to_string(want_) + " data words announced");
    }
    data[have_++] = static_cast<std::int32_t>(v);
  }
  return have_ == want_ ? complete() : Step::more;
}

PairReader::Step PairReader::text_line(std::string_view text) {
  LineCursor c(text);
  std::string bytes;
  if (!c.quoted(bytes, "text")) return fail(c.expected());
  if (!c.at_end()) return fail("the end of the line after the text");
  // A line may end inside a word: bytes are counted, not words.
  const std::size_t total = 4 * static_cast<std::size_t>(want_);
  // text_bytes_ never exceeds total, so the unsigned subtraction cannot wrap. With 2 words
  // announced, total is 8; after 5 bytes a line of 3 completes the pair and one of 4 is refused.
  if (bytes.size() > total - text_bytes_) {
    return fail("no more than the " + std::to_string(want_) + " words (" + std::to_string(total) +
                " bytes) of text announced");
  }
  std::memcpy(reinterpret_cast<char*>(buf_ + kLabelWords) + text_bytes_, bytes.data(), bytes.size());
  text_bytes_ += bytes.size();
  return text_bytes_ == total ? complete() : Step::more;
}

}  // namespace twine
