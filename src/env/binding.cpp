#include "env/binding.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "records/words.h"
#include "unitio/banner.h"
#include "unitio/lines.h"
#include "unitio/process.h"
#include "unitio/text.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::size_t kArgLength = 128;   // one stored argument
constexpr std::size_t kLineLength = 512;  // the reconstructed command line
constexpr std::int32_t kListingUnit = 6;
constexpr std::int32_t kErrorUnit = 0;

constexpr std::string_view kOutputKey = "output=";
constexpr std::string_view kInputKey = "input=";

// Error codes passed to xit.
constexpr std::int32_t kTooManyArguments = -2;
constexpr std::int32_t kDuplicate = -4;
constexpr std::int32_t kStandardInput = -5;
constexpr std::int32_t kArgumentTooLong = -7;

using ArgText = std::array<char, kArgLength>;

// The binding's working state, kept for the life of the process.
struct BindingState {
  std::vector<ArgText> arg;  // each argument as stored: cut at 128, blank-filled
  bool stdout_ = false;      // the listing is still on standard output
                             // (the plain name is taken by the C library's macro)
  std::int32_t nargs = 0;
  std::array<char, kLineLength> line{};
};

BindingState& state() {
  static BindingState s;
  return s;
}

std::string_view view(const ArgText& a) { return {a.data(), a.size()}; }

std::string_view trimmed(std::string_view field) {
  return field.substr(0, static_cast<std::size_t>(text_trim_length(field)));
}

[[noreturn]] void fail(std::int32_t code) { xit("JCLPNT", code); }

// A refusal whose cause is the listing's own file (standard output, or the
// file a listing argument names) being the same regular file as a data
// file: no line of it may go there, so the banner goes to standard error.
// (Where the listing and the output would share a pipe, the listing's
// reader still gets the banner: it overwrites nothing.)
[[noreturn]] void fail_on_listing(std::int32_t code) {
  xit("JCLPNT", code, BannerTo::error_unit);
}

// Whether an argument, at a position bound to `unit`, names the listing.
bool is_listing_argument(std::string_view stored, std::int32_t unit) {
  return unit == kListingUnit || stored.starts_with(kOutputKey);
}

// Binds the listing (unit 6) to the file an argument names and stores a
// positional listing argument in its keyword form.
void bind_listing(ArgText& a) {
  BindingState& s = state();
  s.stdout_ = false;
  unit_declare_role(kListingUnit, UnitRole::writes);
  const bool keyword = view(a).starts_with(kOutputKey);
  // With the keyword the name is the 121 characters after it.
  const std::string name(keyword ? view(a).substr(kOutputKey.size()) : view(a));
  // Meeting the error unit's file (2>LISTING) is no data file's business:
  // that banner goes to the listing's standard output as any other.
  if (const auto met =
          unit_open_conflict(kListingUnit, name, UnitForm::formatted, UnitPosition::at_end)) {
    if (*met != kErrorUnit && unit_on_regular_file(*met)) fail_on_listing(kDuplicate);
    fail(kDuplicate);
  }
  std::int32_t ios = 0;
  ofappnd(kListingUnit, name, "FORMATTED", ios);
  // The listing asked for cannot be written: end here, before any data file
  // is written, rather than let its lines go somewhere the user never named.
  if (ios != kDone) unit_fatal(kListingUnit, ios);
  if (!keyword) text_concat({kOutputKey, view(a)}, a);
}

// Whether the command line names a listing file: an `output=` argument
// anywhere, or an argument other than `_` at the listing's position.
bool names_listing_file(std::span<const std::int32_t> units) {
  const BindingState& s = state();
  for (std::int32_t i = 1; i <= s.nargs; ++i) {
    ArgText a;
    arg_get(i, a);
    if (view(a).starts_with(kOutputKey)) return true;
    if (units[static_cast<std::size_t>(i - 1)] == kListingUnit && !text_equal(view(a), "_")) {
      return true;
    }
  }
  return false;
}

// Reads argument i (1-based) into its slot and binds it to `unit`.
void bind_argument(std::int32_t i, std::int32_t unit) {
  BindingState& s = state();
  ArgText& a = s.arg[static_cast<std::size_t>(i - 1)];
  arg_get(i, a);
  if (text_equal(view(a), "_")) return;  // placeholder: the unit stays unbound

  const bool listing = is_listing_argument(view(a), unit);
  for (std::int32_t k = 1; k < i; ++k) {
    const std::string_view earlier = view(s.arg[static_cast<std::size_t>(k - 1)]);
    if (!text_equal(earlier, view(a))) continue;
    // An earlier listing argument is stored in its keyword form.
    if (listing != earlier.starts_with(kOutputKey)) fail_on_listing(kDuplicate);
    fail(kDuplicate);
  }

  if (listing) {
    bind_listing(a);
    return;
  }
  if (view(a).starts_with(kInputKey)) fail(kStandardInput);

  const std::string_view name = trimmed(view(a));
  // A file the run writes may not also be bound by another unit (the same
  // file under another name, a hard or a symbolic link).
  if (const auto met =
          unit_open_conflict(unit, name, UnitForm::unformatted, UnitPosition::at_start)) {
    if (*met == kListingUnit && unit_on_regular_file(kListingUnit)) fail_on_listing(kDuplicate);
    fail(kDuplicate);
  }
  unit_open(unit, name, UnitForm::unformatted, UnitStatus::create_if_missing,
            UnitPosition::at_start, handle_none);
}

// The records that end an echo longer than the line: the full line, then
// the warning. Expects the line to hold 512 characters.
void write_truncated_echo() {
  const BindingState& s = state();
  std::string record = "0** ";
  record.append(s.line.data(), kLineLength);
  unit_write_line(kListingUnit, record);
  unit_write_line(kListingUnit, "");
  unit_write_line(kListingUnit,
                  "*** WARNING: RECONSTRUCTED COMMAND LINE TRUNCATED TO 512 CHARACTERS.");
}

// The records of an argument too long to echo; ends the run.
[[noreturn]] void fail_too_long(const ArgText& a) {
  unit_write_line(kListingUnit, "");
  unit_write_line(kListingUnit, "*** WARNING: FILE NAME ");
  unit_write_line(kListingUnit, "    " + std::string(view(a)));
  unit_write_line(kListingUnit, "*** TRUNCATED ON RECONSTRUCTED COMMAND LINE.");
  fail(kArgumentTooLong);
}

// Appends `piece` to the line at column n + 1. When it does not fit, the
// line is filled to column 512 with the piece's first characters and false
// is returned.
bool append_to_line(std::size_t& n, std::string_view piece) {
  auto& line = state().line;
  const std::size_t room = kLineLength - n;
  const std::size_t count = piece.size() <= room ? piece.size() : room;
  piece.copy(line.data() + n, count);
  n += count;
  return count == piece.size();
}

// Writes the command line as acted on to the listing: the program name,
// then the stored arguments in parentheses, separated by commas.
//
// Nothing is ever stored past column 512. Whenever a character of the echo
// has no room left in the line, the echo is treated as truncated: the line
// is written in full in the "0** " form followed by the truncation warning.
// That covers an argument ending exactly in column 512 (no room for its ","
// or ")") and a 512-character program name followed by arguments (no room
// for "("). The closing " **" of the listing-file form is added to the
// record only, never to the line, so a line of 510 to 512 characters is
// still written whole with its closing marks.
void echo_command_line() {
  BindingState& s = state();
  arg_get(0, s.line);
  auto n = static_cast<std::size_t>(text_trim_length({s.line.data(), kLineLength}));

  if (s.nargs >= 1) {
    if (!append_to_line(n, "(")) {
      write_truncated_echo();
      return;
    }
    for (std::int32_t i = 1; i <= s.nargs; ++i) {
      const ArgText& a = s.arg[static_cast<std::size_t>(i - 1)];
      const std::string_view stored = trimmed(view(a));
      if (stored.size() >= kArgLength) fail_too_long(a);
      const std::string_view after = i == s.nargs ? ")" : ",";
      if (!append_to_line(n, stored) || !append_to_line(n, after)) {
        write_truncated_echo();
        return;
      }
    }
  }

  const std::string_view text(s.line.data(), n);
  if (s.stdout_) {
    unit_write_line(kListingUnit, "0** " + std::string(text));
  } else {
    unit_write_line(kListingUnit, " ** " + std::string(text) + " **");
  }
}

}  // namespace

void jclpnt(std::span<const std::int32_t> units) {
  BindingState& s = state();
  s.stdout_ = true;
  s.nargs = arg_count();
  if (static_cast<std::size_t>(s.nargs) > units.size()) fail(kTooManyArguments);
  machtyp.machine = me32o64();
  machtyp.intsize = inteflt();

  s.arg.assign(static_cast<std::size_t>(s.nargs), ArgText{});
  // Standard output is a file the run writes only while it holds the
  // listing. When a listing file is named, the data files bound before it
  // may be standard output's file (`twine a b /dev/stdout run.lst |
  // next-step`); the listing unit takes its role back when it is bound.
  if (names_listing_file(units)) unit_declare_role(kListingUnit, UnitRole::idle);
  for (std::int32_t i = 1; i <= s.nargs; ++i) {
    bind_argument(i, units[static_cast<std::size_t>(i - 1)]);
  }
  echo_command_line();
}

void ofappnd(std::int32_t unit, std::string_view filname, std::string_view format,
             std::int32_t& ios) {
  const UnitForm form =
      text_equal(format, "UNFORMATTED") ? UnitForm::unformatted : UnitForm::formatted;
  ios = unit_open(unit, trimmed(filname), form, UnitStatus::create_if_missing,
                  UnitPosition::at_end, take_errors);
}

}  // namespace twine
