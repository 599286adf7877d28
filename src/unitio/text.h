// Fixed-length, blank-filled text fields: only the blank (32) counts as blank.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

namespace twine {

// Position of the last character other than a blank; 0 for an all-blank field.
int text_trim_length(std::string_view field);

// Copies `source` into `target`, cut at the target's length or blank-filled.
void text_assign(std::span<char> target, std::string_view source);

// Joins the pieces and assigns the result to `target`. A piece may overlap
// the target: every piece is read before the target is written.
void text_concat(std::initializer_list<std::string_view> pieces, std::span<char> target);

// True when both are equal after the shorter is blank-filled to the longer.
bool text_equal(std::string_view a, std::string_view b);

}  // namespace twine
