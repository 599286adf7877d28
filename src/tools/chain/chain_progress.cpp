#include "tools/chain/chain_progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "unitio/status_line.h"
#include "unitio/stream_filter.h"
#include "unitio/sysio.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr int kStandardError = 2;

// Pairs between looks at the clock: often enough for large pairs, rare
// enough to cost nothing on small ones.
constexpr int kPairsPerLook = 256;
constexpr double kFirstShow = 1.0;  // seconds before the first line, unless asked from the start
constexpr double kInterval = 0.25;  // seconds between updates of a terminal's line
constexpr double kLogInterval = 2.0;  // seconds between the lines of a log

double now() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// 1234567 as "1,234,567".
std::string grouped(std::int64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

// A byte count in the largest unit that keeps it at 1 or more.
std::string bytes_text(double bytes) {
  const char* units[] = {"B", "kB", "MB", "GB", "TB"};
  int u = 0;
  while (bytes >= 1000 && u < 4) {
    bytes /= 1000;
    ++u;
  }
  char text[32];
  std::snprintf(text, sizeof text, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
  return text;
}

std::string duration_text(double seconds) {
  const auto s = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

}  // namespace

std::string progress_line(std::string_view program, const ProgressState& s, std::size_t room) {
  const bool known = s.bytes_total > 0;
  std::string read;
  if (known) {
    const double share =
        100.0 * static_cast<double>(s.bytes_read) / static_cast<double>(s.bytes_total);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%.0f%%", share < 100 ? share : 100);
    read = percent;
    read += " of " + bytes_text(static_cast<double>(s.bytes_total)) + " read";
  } else {
    read = bytes_text(static_cast<double>(s.bytes_read)) + " read";
  }
  const std::string pairs = grouped(s.pairs_written) + " pairs";
  std::string rate;
  std::string left;
  if (s.seconds > 0) {
    const double per_second = static_cast<double>(s.bytes_read) / s.seconds;
    rate = bytes_text(per_second) + "/s";
    if (known && per_second > 0 && s.bytes_read < s.bytes_total) {
      left = duration_text(static_cast<double>(s.bytes_total - s.bytes_read) / per_second) +
             " left";
    }
  }

  // The forms from the fullest to the shortest: what matters least goes
  // first (the program's name, the rate, the word "written", the pairs).
  struct Form {
    bool name, rate, written, pairs;
  };
  constexpr Form kForms[] = {{true, true, true, true},
                             {false, true, true, true},
                             {false, false, true, true},
                             {false, false, false, true},
                             {false, false, false, false}};
  std::string line;
  for (const Form& f : kForms) {
    line = f.name ? std::string(program) + ": " : std::string();
    line += read;
    if (f.pairs) line += ", " + pairs + (f.written ? " written" : "");
    if (f.rate && !rate.empty()) line += ", " + rate;
    if (!left.empty()) line += ", " + left;
    if (room == 0 || line.size() <= room) break;
  }
  return line;
}

ChainProgress::ChainProgress(std::string_view program, std::span<const std::int32_t> units,
                             bool always)
    : program_(program), units_(units) {
  on_terminal_ = ::isatty(2) == 1;
  enabled_ = always || on_terminal_;
  countdown_ = kPairsPerLook;
  start_ = now();
  next_show_ = start_ + (always && on_terminal_ ? 0.0 : kFirstShow);
}

void ChainProgress::look() {
  countdown_ = kPairsPerLook;
  if (!enabled_) return;
  const double t = now();
  if (t < next_show_) return;
  next_show_ = t + (on_terminal_ ? kInterval : kLogInterval);
  if (total_ < 0) {
    // Sizes are looked up once: an input that is not a regular file (a
    // pipe) leaves the total unknown.
    std::int64_t total = 0;
    for (std::int32_t unit : units_) {
      const std::int64_t size = unit_file_size(unit);
      if (size < 0) {
        total = 0;
        break;
      }
      total += size;
    }
    total_ = total;
  }
  ProgressState s;
  for (std::int32_t unit : units_) s.bytes_read += unit_file_bytes_read(unit);
  s.bytes_total = total_ > 0 ? total_ : -1;
  s.pairs_written = pairs_;
  s.seconds = t - start_;
  if (on_terminal_) {
    status_line_show(progress_line(program_, s, status_line_room()));
    return;
  }
  // A line that cannot be written is not worth ending the run for.
  const std::string line = progress_line(program_, s) + "\n";
  write_bytes(kStandardError, line.data(), line.size());
}

void ChainProgress::finish() {
  enabled_ = false;
  if (on_terminal_) status_line_clear();
}

}  // namespace twine
