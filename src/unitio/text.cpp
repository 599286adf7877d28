#include "unitio/text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace twine {

int text_trim_length(std::string_view field) {
  std::size_t n = field.size();
  while (n > 0 && field[n - 1] == ' ') --n;
  return static_cast<int>(n);
}

void text_assign(std::span<char> target, std::string_view source) {
  const std::size_t n = std::min(source.size(), target.size());
  // The source may lie inside the target: move, not copy.
  std::memmove(target.data(), source.data(), n);
  std::fill(target.begin() + static_cast<std::ptrdiff_t>(n), target.end(), ' ');
}

void text_concat(std::initializer_list<std::string_view> pieces, std::span<char> target) {
  // Build the whole text before touching the target: a piece may be a view
  // into the target itself.
  std::string joined;
  for (std::string_view piece : pieces) joined.append(piece);
  text_assign(target, joined);
}

bool text_equal(std::string_view a, std::string_view b) {
  if (a.size() < b.size()) std::swap(a, b);
  if (a.substr(0, b.size()) != b) return false;
  return std::all_of(a.begin() + static_cast<std::ptrdiff_t>(b.size()), a.end(),
                     [](char c) { return c == ' '; });
}

}  // namespace twine
