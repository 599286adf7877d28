/*
 * Builds the JSON report from the two inputs, the report and the outcome, changing none of them.
 * diff_json() calls one helper per kind of object and puts the parts into one document, which
 * json_text() turns into text. The ordered JSON type keeps keys in the order they are added, so
 * the order of the entries here is the order in the output. or_null() marks a value as unknown
 * where a default would read as a finding.
 */
#include "tools/diff/diff_json.h"

#include <nlohmann/json.hpp>

#include "tools/common/report/exit_status.h"
#include "tools/common/report/json_text.h"
#include "tools/common/text/text_form.h"
#include "tools/diff/diff_text.h"

namespace twine {
namespace {

using Json = nlohmann::ordered_json;

// The value is worked out before the call even when known is false, so the caller's expression
// must be valid in both cases.
Json or_null(bool known, Json value) { return known ? std::move(value) : Json(nullptr); }

// read tells whether the comparison started. Before that, in_order() is true merely because no
// pair has been checked, so merge_order is given as null.
Json input_json(int number, const DiffInput& in, bool read) {
  Json damage = nullptr;
  if (in.damage()) {
    const DiffDamage& d = *in.damage();
    // The hint is added in brackets only when there is one: "x" with hint "y" gives "x (y)".
    damage = {{"kind", damage_kind_name(d.kind)},
              {"pair", d.at.pair},
              {"byte", d.at.byte},
              {"what", d.what + (d.hint.empty() ? "" : " (" + d.hint + ")")}};
  }
  Json order_problem = nullptr;
  if (in.order_problem()) {
    const OrderProblem& p = *in.order_problem();
    order_problem = {{"pair", p.at.pair}, {"byte", p.at.byte}, {"what", p.what}};
  }
  Json error = nullptr;
  if (in.failure()) {
    error = {{"status", file_error_status(in.failure()->error)},
             {"message", message_text(in.failure_message())}};
  }
  return {{"input", number},
          {"file", in.file()},
          {"byte_order", or_null(in.opened(), in.big_endian() ? "big" : "little")},
          {"compression", or_null(in.opened(), in.compression().empty()
                                                   ? std::string("none")
                                                   : std::string(in.compression()))},
          {"pairs_read", in.pairs_read()},
          {"skipped", in.skipped()},
          {"merge_order", or_null(read, in.in_order())},
          {"order_problem", std::move(order_problem)},
          {"damage", std::move(damage)},
          {"error", std::move(error)}};
}

Json pair_json(const std::optional<PairSeen>& p) {
  if (!p) return nullptr;
  return {{"pair", p->at.pair},    {"byte", p->at.byte},   {"dim1", p->label[kDim1]},
          {"dim2", p->label[kDim2]}, {"aux", p->label[kAux]}, {"npack", p->label[kNpack]},
          {"data_words", p->words}};
}

const char* line_name(DiffLine line) {
  switch (line) {
    case DiffLine::only_in_a: return "only_in_a";
    case DiffLine::only_in_b: return "only_in_b";
    case DiffLine::labels: return "labels_differ";
    case DiffLine::data: return "data_differ";
    case DiffLine::lengths: return "data_lengths_differ";
  }
  return "";
}

Json difference_json(const Difference& d) {
  // A labels line has its WordDiff at the defaults (first is -1, so first + 1 would be 0), and a
  // digest does not tell which words differ, so both give null here. A real difference at index 0
  // gives first_word 1.
  const bool words = d.line == DiffLine::data && d.data == DataVerdict::differ;
  return {{"what", line_name(d.line)},
          {"kind", text_field_trimmed(d.key.kind)},
          {"step", d.key.step},
          {"name", text_field_trimmed(d.key.name)},
          {"level", d.key.level},
          {"occurrence", d.occurrence},
          {"a", pair_json(d.a)},
          {"b", pair_json(d.b)},
          {"words_differ", or_null(words, d.words.count)},
          {"first_word", or_null(words, d.words.first + 1)},
          {"a_word", or_null(words, hex_word(d.words.a))},
          {"b_word", or_null(words, hex_word(d.words.b))},
          {"words_unknown", or_null(d.data == DataVerdict::differ_by_digest, d.unknown_why)}};
}

Json counts_json(const NameCounts& c) {
  return {{"compared", c.compared},   {"identical", c.identical}, {"differing", c.differing},
          {"only_in_a", c.only_in_a}, {"only_in_b", c.only_in_b}};
}

}  // namespace

std::string diff_json(const DiffDocument& d) {
  const DiffReport* r = d.report;
  const CompareOutcome* o = d.outcome;
  Json differences = nullptr, names = nullptr, totals = nullptr;
  // Without a report these three stay null; empty lists would say that nothing differed.
  if (r != nullptr) {
    differences = Json::array();
    for (const Difference& x : r->shown()) differences.push_back(difference_json(x));
    names = Json::array();
    // Taken once: names() sorts a new copy at each call, and the size is needed again for the
    // totals.
    const std::vector<NameCounts> counts = r->names();
    for (const NameCounts& c : counts) {
      Json entry = {{"name", text_field_trimmed(c.name)}};
      entry.update(counts_json(c));
      names.push_back(std::move(entry));
    }
    totals = {{"names", counts.size()}};
    totals.update(counts_json(r->totals()));
  }
  // An outcome without a report means a comparison that started but did not finish: merge_order
  // and compared_by are then known while the differences are null.
  const bool read = o != nullptr;
  const Json document = {
      {"format_version", kJsonFormatVersion},
      {"program", "twine-diff"},
      {"exit_status", d.exit_status},
      {"result", r == nullptr ? Json(nullptr) : Json(r->differs() ? "differ" : "identical")},
      {"allow_damaged", d.allow_damaged},
      {"allow_empty", d.allow_empty},
      {"max", d.max},
      {"compared_by", !read ? Json(nullptr) : Json(o->by_index ? "index" : "streaming")},
      {"index_reason", or_null(read && !o->index_reason.empty(), read ? o->index_reason : "")},
      {"inputs", {input_json(1, d.a, read), input_json(2, d.b, read)}},
      {"byte_orders_differ",
       or_null(d.a.opened() && d.b.opened(), d.a.big_endian() != d.b.big_endian())},
      {"differences", std::move(differences)},
      {"more_differences", or_null(r != nullptr, r != nullptr ? r->not_shown() : 0)},
      {"names", std::move(names)},
      {"totals", std::move(totals)},
  };
  return json_text(document);
}

}  // namespace twine
