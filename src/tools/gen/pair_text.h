// Turns the text form of record pairs back into pairs, line by line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace twine {

class PairReader {
 public:
  // Pairs are built in buf (capacity words, label included).
  PairReader(std::int32_t* buf, std::int32_t capacity) : buf_(buf), capacity_(capacity) {}

  enum class Step {
    more,    // the line was taken; no pair is complete
    pair,    // the line completed a pair: len() words of the buffer, in-memory form
    error,   // the line is not what was expected: see expected()
  };

  // Takes the next line (without its newline).
  Step line(std::string_view text);

  // At the end of the text: false when a pair is unfinished (see expected()).
  bool finish();

  std::int32_t len() const { return len_; }
  const std::string& expected() const { return expected_; }

 private:
  enum class State { label, data_line, words, text };

  Step label_line(std::string_view text);
  Step data_line(std::string_view text);
  Step words_line(std::string_view text);
  Step text_line(std::string_view text);
  Step fail(std::string what);
  Step complete();

  std::int32_t* buf_;
  std::int32_t capacity_;
  State state_ = State::label;
  std::int32_t want_ = 0;    // data words the label implies
  std::int32_t have_ = 0;    // data words taken so far
  std::size_t text_bytes_ = 0;  // bytes of text taken so far
  std::int32_t len_ = 0;
  std::string expected_;
};

}  // namespace twine
