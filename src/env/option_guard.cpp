/*
 * Scans the arguments in order and turns the first dash-led one into a one-line refusal on
 * standard error and a nonzero exit status.
 */
#include "env/option_guard.h"

#include <string_view>

#include "unitio/sysio.h"

namespace twine {

std::string option_like_argument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    // A lone "-" has size 1 and passes, as does a null entry read as empty; "-o" is returned.
    if (arg.size() > 1 && arg.front() == '-') return std::string(arg);
  }
  return {};
}

int refuse_option_like_argument(int argc, char** argv) {
  const std::string arg = option_like_argument(argc, argv);
  // A match has at least two characters, so empty can only mean none.
  if (arg.empty()) return -1;
  const std::string line = "twine: " + arg +
                           ": twine takes no options, only its files by position "
                           "(twine A B OUT [LISTING]); a file of that name is ./" + arg +
                           "; twine-chain takes options (twine-chain -o OUT IN1 IN2 ...)\n";
  write_bytes(2, line.data(), line.size());
  return kOptionLikeStatus;
}

}  // namespace twine
