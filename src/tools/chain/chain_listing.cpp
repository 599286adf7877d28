/*
 * Builds the merge's listing lines as strings and writes none of them out itself. Numbers are
 * edited to a given width and file names go through the printable form. One helper appends an
 * input's counts line, both for a single line and for the closing block, which sums the counts as
 * it goes and ends with the totals line. Nothing is kept between calls.
 */
#include "tools/chain/chain_listing.h"

#include "records/label.h"
#include "records/wrap32.h"
#include "tools/common/options/size_option.h"
#include "tools/common/text/text_form.h"
#include "unitio/lines.h"

namespace twine {

std::string chain_first_label_line(const std::int32_t* label, std::int32_t input) {
  std::string line = label_line(label, 10);
  line += "  INPUT";
  append_int(line, input, 6);
  return line;
}

std::string chain_warning_line(std::int32_t input, std::string_view file,
                               std::string_view hint) {
  std::string line = "         INPUT" + edit_int(input, 6) + ": " + printable(file);
  // An empty hint leaves no trace, not even an empty pair of parentheses.
  if (!hint.empty()) line.append(" (").append(hint).append(")");
  return line;
}

std::string chain_byte_order_line(std::int32_t input, bool big_endian, std::string_view file) {
  return "         INPUT" + edit_int(input, 6) +
         (big_endian ? " READ BIG-ENDIAN: " : " READ LITTLE-ENDIAN: ") + printable(file);
}

std::string chain_memory_passes_line(std::size_t passes, std::uint64_t memory,
                                     std::uint64_t budget) {
  // What the decoders take is an estimate: whole MiB, rounded up, say enough.
  constexpr std::uint64_t mib = std::uint64_t{1} << 20;
  // Only amounts above 1 MiB are rounded: 1,572,864 bytes (1.5 MiB) become 2 MiB, while 300 KiB
  // stay as they are instead of being shown as a whole MiB. The budget is passed on unrounded.
  const std::string taken = size_text(memory > mib ? (memory + mib - 1) / mib * mib : memory);
  return "         IN " + std::to_string(passes) + " PASSES FOR MEMORY: THE INPUTS' DECODERS TAKE " +
         taken + ", MORE THAN --memory " + size_text(budget);
}

std::string chain_compression_line(std::int32_t input, std::string_view method,
                                   std::string_view file) {
  std::string upper(method);
  // Only a to z are changed, by arithmetic and not by toupper(), so the locale has no say: "gzip"
  // gives "GZIP", and digits or signs stay.
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return "         INPUT" + edit_int(input, 6) + " DECOMPRESSED (" + upper + "): " +
         printable(file);
}

namespace {

// Appends an input's counts line to `line`, in one string: a wide merge
// lists thousands of these.
void append_input_counts_line(std::string& line, std::int32_t input, std::int32_t read,
                              std::int32_t merged, std::int32_t dropped, std::string_view file,
                              std::optional<std::int32_t> skipped) {
  line += " INPUT";
  append_int(line, input, 6);
  line += " RECORDS READ =";
  append_int(line, read, 10);
  // This asks whether a count was given, not whether it is above zero: a selection that skipped
  // nothing still shows its 0.
  if (skipped) {
    line += ", SKIPPED =";
    append_int(line, *skipped, 10);
  }
  line += ", MERGED =";
  append_int(line, merged, 10);
  line += ", DROPPED =";
  append_int(line, dropped, 10);
  line += "  ";
  append_printable(line, file);
}

}  // namespace

std::string chain_input_counts_line(std::int32_t input, std::int32_t read, std::int32_t merged,
                                    std::int32_t dropped, std::string_view file,
                                    std::optional<std::int32_t> skipped) {
  std::string line;
  // The fixed words and columns take 101 characters with the skipped count, so 112 leaves some
  // room for a name that grows in its printable form.
  line.reserve(112 + file.size());
  append_input_counts_line(line, input, read, merged, dropped, file, skipped);
  return line;
}

std::string chain_counts_lines(std::span<const std::string> files, std::span<const Input> inputs,
                               bool selected) {
  std::int32_t read = 0;
  std::int32_t merged = 0;
  // Room for every line at once: thousands of them would otherwise grow the
  // text by copies into fresh memory.
  std::size_t room = 128;
  // `files` needs an entry for each input, in the same order, as both are indexed by k. The 112
  // also covers the newline, and the 128 at the start covers the totals line.
  for (std::size_t k = 0; k < inputs.size(); ++k) room += 112 + files[k].size();
  std::string lines;
  lines.reserve(room);
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const Input& in = inputs[k];
    const std::optional<std::int32_t> skipped =
        selected ? std::optional<std::int32_t>(in.ns) : std::nullopt;
    append_input_counts_line(lines, static_cast<std::int32_t>(k + 1), in.nrr, in.nr, in.nd,
                             files[k], skipped);
    lines += '\n';
    // The totals are 32 bits wide like the counts, and a plain += past 2,147,483,647 would be
    // undefined.
    read = wrap_add(read, in.nrr);
    merged = wrap_add(merged, in.nr);
  }
  // No newline follows the totals line, unlike the lines before it.
  lines += chain_total_line(static_cast<std::int32_t>(inputs.size()), read, merged);
  return lines;
}

std::string chain_total_line(std::int32_t inputs, std::int32_t read, std::int32_t merged) {
  return "0INPUTS =" + edit_int(inputs, 6) + ", RECORDS READ =" + edit_int(read, 10) +
         ", FOR A MERGED TOTAL OF =" + edit_int(merged, 10);
}

}  // namespace twine
