/*
 * Turns a finished comparison into text; it builds and returns strings and writes nothing itself.
 * report_text joins the parts in a fixed order: a line per shown difference, the table of counts
 * per name with its total, a line for each file, the notes, and the verdict last. It only reads
 * the report, the inputs and the outcome in the DiffView, so these must be complete, and must
 * outlive the call, as the view holds references.
 */
#include "tools/diff/diff_text.h"

#include <cstdio>

#include "tools/common/pairs/byte_order_hint.h"
#include "tools/common/text/text_form.h"

namespace twine {
namespace {

std::string words_text(std::int64_t n) { return std::to_string(n) + (n == 1 ? " word" : " words"); }

// Dimensions, auxiliary word and packing density: what a label holds
// beside its key.
std::string label_rest(const std::int32_t* l) {
  return std::to_string(l[kDim1]) + " x " + std::to_string(l[kDim2]) + ", aux " +
         std::to_string(l[kAux]) + ", packing " + std::to_string(l[kNpack]);
}

// Which pointers must be set depends on d.line: the cases for one file read only that file's
// entry, while labels and lengths read both.
std::string what_text(const Difference& d) {
  switch (d.line) {
    case DiffLine::only_in_a: return "only in A: " + place_text(d.a->at);
    case DiffLine::only_in_b: return "only in B: " + place_text(d.b->at);
    case DiffLine::labels:
      return "labels differ: A " + label_rest(d.a->label) + "; B " + label_rest(d.b->label);
    case DiffLine::lengths:
      // The unit follows A's count only, as in "1 word in A, 3 in B".
      return "data of different lengths: " + words_text(d.a->words) + " in A, " +
             std::to_string(d.b->words) + " in B";
    case DiffLine::data:
      // Digests tell that the data differ but not where, so this returns before d.words is used
      // and gives the reason instead.
      if (d.data == DataVerdict::differ_by_digest) {
        return "data differ: their digests differ; which words is not known: " + d.unknown_why;
      }
      // d.words.first counts from 0 and the text from 1: first = 0 prints "the first word 1". A's
      // length serves as the total for both sides, since unequal lengths have their own case.
      return "data differ in " + std::to_string(d.words.count) + " of " + words_text(d.a->words) +
             ", the first word " + std::to_string(d.words.first + 1) + ": A " + hex_word(d.words.a) +
             ", B " + hex_word(d.words.b);
  }
  return {};
}

std::string count_row(const std::string& name, const NameCounts& c) {
  std::string row = name;
  // Pads short names only, since a bare resize would cut a longer one. Six columns and the first
  // count's 12 make 18, where "compared" ends in the heading of report_text.
  if (row.size() < 6) row.resize(6, ' ');
  for (std::int64_t v : {c.compared, c.identical, c.differing, c.only_in_a, c.only_in_b}) {
    row += number_field(v, 12);
  }
  return row + "\n";
}

std::string file_line(const char* side, const DiffInput& in) {
  std::string line = std::string(side) + ": " + in.shown() + ": " +
                     std::to_string(in.pairs_read()) +
                     (in.pairs_read() == 1 ? " pair read" : " pairs read");
  if (in.skipped() > 0) line += ", " + std::to_string(in.skipped()) + " not selected";
  line += ", " + std::string(byte_order_name(in.big_endian()));
  if (!in.compression().empty()) line += ", " + std::string(in.compression());
  return line + "\n";
}

std::string notes(const DiffView& v) {
  std::string text;
  if (v.a.big_endian() != v.b.big_endian()) {
    text += std::string("the byte orders differ (A ") + byte_order_name(v.a.big_endian()) + ", B " +
            byte_order_name(v.b.big_endian()) + "): the pairs are compared as the numbers they hold\n";
  }
  for (const DiffInput* in : {&v.a, &v.b}) {
    if (!in->damage()) continue;
    const DiffDamage& d = *in->damage();
    // The side is told by address, so the loop must run over pointers to v.a and v.b themselves,
    // not copies.
    text += std::string(in == &v.a ? "A" : "B") + " is damaged at " + place_text(d.at) + ": " +
            d.what + (d.hint.empty() ? "" : " (" + d.hint + ")") +
            "; compared up to there (--allow-damaged)\n";
  }
  if (v.outcome.by_index) {
    const std::string& why = v.outcome.index_reason;
    text += "compared by index" + (why.empty() ? std::string() : ": " + why) + "\n";
  }
  return text;
}

}  // namespace

std::string hex_word(std::uint32_t w) {
  char text[16];
  // Needs 11 bytes with the closing null: "0x", eight digits padded with zeros, as in 0x0000001f.
  std::snprintf(text, sizeof text, "0x%08x", w);
  return text;
}

std::string difference_line(const Difference& d) {
  std::string line = key_text(d.key) + "  ";
  // The number appears from the second occurrence of a key on, so keys that do not repeat keep
  // short lines.
  if (d.occurrence > 1) line += "occurrence " + std::to_string(d.occurrence) + ", ";
  return line + what_text(d);
}

std::string report_text(const DiffView& v) {
  std::string text;
  for (const Difference& d : v.report.shown()) text += difference_line(d) + "\n";
  if (v.report.not_shown() > 0) {
    text += "(" + std::to_string(v.report.not_shown()) + " more differences not shown: --max " +
            std::to_string(v.report.max_shown()) + ")\n";
  }
  // The widths are typed into this literal; a change to the widths in count_row needs the same
  // change here.
  text += "name      compared   identical   differing   only in A   only in B\n";
  for (const NameCounts& c : v.report.names()) text += count_row(text_field_trimmed(c.name), c);
  text += count_row("total", v.report.totals());
  text += file_line("A", v.a) + file_line("B", v.b) + notes(v);
  text += v.report.differs() ? "differ\n" : "identical\n";
  return text;
}

}  // namespace twine
