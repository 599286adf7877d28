// Files for the tests of twine-diff, made pair by pair, and the program run
// as a user would.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace twine::test {

// A GRID pair of 3 x 1 values, six data words (104 bytes with its label),
// its words numbered as data_record numbers them unless given.
struct PairSpec {
  Label label;
  std::vector<std::int32_t> data;
};

inline PairSpec grid(std::int32_t step, const std::string& name, std::int32_t level,
                     std::int32_t aux = 0) {
  return {Label{"GRID", step, name, level, 3, 1, aux, 1}, {}};
}

inline constexpr std::int64_t kPairBytes = 104;

// The data words of a pair as it is written.
inline std::vector<std::int32_t> words_of(const PairSpec& p) {
  if (!p.data.empty()) return p.data;
  std::vector<std::int32_t> words;
  for (std::int32_t i = 0; i < data_words(p.label); ++i) {
    words.push_back(p.label.step * 1000 + p.label.level * 10 + i + 1);
  }
  return words;
}

// The pair with its word `at` (from 0) set to `value`.
inline PairSpec with_word(PairSpec p, std::size_t at, std::int32_t value) {
  p.data = words_of(p);
  p.data[at] = value;
  return p;
}

inline std::string file_of(const std::vector<PairSpec>& pairs) {
  std::string bytes;
  for (const PairSpec& p : pairs) bytes += label_record(p.label) + record_words(words_of(p));
  return bytes;
}

// The same file in the other byte order: every field of these files is a
// 4-byte word (the length fields, the label's halves, the data words).
inline std::string other_order(const std::string& file) {
  std::string out = file;
  for (std::size_t at = 0; at + 4 <= out.size(); at += 4) {
    std::swap(out[at], out[at + 3]);
    std::swap(out[at + 1], out[at + 2]);
  }
  return out;
}

// The key columns of a line of detail.
inline std::string key_columns(std::int32_t step, const std::string& name, std::int32_t level,
                               const std::string& kind = "GRID") {
  char text[64];
  std::snprintf(text, sizeof text, "%-4s%10d  %-4s%10d", kind.c_str(), step, name.c_str(), level);
  return text;
}

inline std::string hex(std::int32_t w) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<std::uint32_t>(w));
  return text;
}

// The row of the table of names (or "total").
inline std::string count_row(const std::string& name, std::int64_t compared,
                             std::int64_t identical, std::int64_t differing, std::int64_t only_a,
                             std::int64_t only_b) {
  char text[128];
  std::snprintf(text, sizeof text, "%-6s%12lld%12lld%12lld%12lld%12lld\n", name.c_str(),
                static_cast<long long>(compared), static_cast<long long>(identical),
                static_cast<long long>(differing), static_cast<long long>(only_a),
                static_cast<long long>(only_b));
  return text;
}

inline const std::string kNamesHead =
    "name      compared   identical   differing   only in A   only in B\n";

// The lines of detail of a text report: what comes before the table.
inline std::string detail_of(const std::string& report) {
  return report.substr(0, report.find(kNamesHead));
}

inline test::Run run_diff(const std::vector<std::string>& args, const std::string& cwd,
                          const std::map<std::string, std::string>& env = {}) {
  return run_checked(TWINE_DIFF_EXE, args, cwd, env);
}

// The words a shell script starts twine-diff with (the tests' run prefix
// first, when there is one).
inline std::string diff_command() { return shell_command(TWINE_DIFF_EXE); }

}  // namespace twine::test
