// The bash completion of the package, run by bash itself: each command has
// one, it offers a command's options as its --help lists them, and it
// completes the values of options (files, folders, keys) and operands.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace twine::test {
namespace fs = std::filesystem;
namespace {

const std::string kCompletion = std::string(TWINE_SOURCE_DIR) + "/packaging/bash-completion/twine";

// The programs the build made: every executable named twine* beside twine.
std::vector<std::string> programs() {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(fs::path(TWINE_EXE).parent_path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("twine", 0) != 0 || !e.is_regular_file()) continue;
    if ((e.status().permissions() & fs::perms::owner_exec) == fs::perms::none) continue;
    found.push_back(name);
  }
  return found;
}

std::set<std::string> lines_set(const std::string& text) {
  std::set<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t eol = text.find('\n', at);
    lines.insert(text.substr(at, eol - at));
    if (eol == std::string::npos) break;
    at = eol + 1;
  }
  return lines;
}

// What the completion offers for the command line `words` (the last one the
// word being completed), run in `cwd` as bash runs a completion function:
// COMP_WORDS and COMP_CWORD set, the function that `complete` names called.
std::set<std::string> offered(const std::vector<std::string>& words, const std::string& cwd) {
  std::string array;
  for (const std::string& w : words) array += " '" + w + "'";
  const std::string script =
      "source '" + kCompletion + "' || exit 9\n"
      "COMP_WORDS=(" + array + ")\n"
      "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
      "completion=$(complete -p '" + words[0] + "') || exit 8\n"
      "fn=${completion#*-F }; fn=${fn%% *}\n"
      "COMPREPLY=()\n"
      "\"$fn\" '" + words[0] + "' \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
      "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  const test::Run run = run_shell(script, cwd);
  EXPECT_EQ(run.status, 0) << run.err;
  std::set<std::string> got = lines_set(run.out);
  got.erase("");
  return got;
}

// The options a command's --help gives in its usage lines and on its option
// lines (those that begin with blanks and a dash).
std::set<std::string> help_options(const std::string& program) {
  const test::Run run =
      run_checked((fs::path(TWINE_EXE).parent_path() / program).string(), {"--help"}, ".");
  std::set<std::string> options;
  static const std::regex line("^(usage: | +-| +\\[).*$");
  static const std::regex option("(^|[^\\w-])(--?[A-Za-z][\\w-]*)");
  for (const std::string& l : lines_set(run.out)) {
    if (!std::regex_match(l, line)) continue;
    for (std::sregex_iterator m(l.begin(), l.end(), option), end; m != end; ++m) {
      options.insert((*m)[2]);
    }
  }
  return options;
}

TEST(Completion, EveryCommandHasOneThatOffersTheOptionsOfItsHelp) {
  ScratchDir dir;
  for (const std::string& program : programs()) {
    SCOPED_TRACE(program);
    if (program == "twine") {
      // Files by position; its help words, alone, are its only options.
      EXPECT_EQ(offered({"twine", "-"}, dir.path()),
                (std::set<std::string>{"-h", "--help", "--version"}));
      continue;
    }
    const std::set<std::string> help = help_options(program);
    EXPECT_GE(help.size(), 3u);
    EXPECT_EQ(offered({program, "-"}, dir.path()), help);
  }
}

TEST(Completion, ValuesAndOperandsAreCompletedByWhatTheyName) {
  ScratchDir dir;
  write_file(dir / "a b.rec", "");
  write_file(dir / "c.rec", "");
  write_file(dir / "-odd.rec", "");
  fs::create_directory(dir / "sub");
  const std::set<std::string> files = {"a b.rec", "c.rec", "-odd.rec", "sub"};
  struct Case {
    std::vector<std::string> words;
    std::set<std::string> want;
  } cases[] = {
      {{"twine-split", "--by", ""}, {"kind", "level", "name", "step"}},
      {{"twine-split", "--by", "=", "l"}, {"level"}},
      {{"twine-split", "-d", ""}, {"sub"}},
      {{"twine-split", "--pattern", ""}, {}},
      {{"twine-chain", "-o", ""}, files},
      {{"twine-chain", "--inputs-from", "=", "c"}, {"c.rec"}},
      {{"twine-chain", "--name", ""}, {}},
      {{"twine-chain", "--al"}, {"--allow-damaged", "--allow-empty"}},
      {{"twine-chain", "-o", "x", "--", "-"}, {"-odd.rec"}},
      {{"twine-chain", "-o", "x", "c"}, {"c.rec"}},
      {{"twine-gen", "--output", "a"}, {"a b.rec"}},
      {{"twine-dump", "--summary", ""}, files},
      {{"twine", "a.rec", "-"}, {"-odd.rec"}},
      {{"twine-diff", "--max", ""}, {}},
      {{"twine-chain", "--compress", ""}, {"none", "gzip", "xz", "zstd"}},
      {{"twine-split", "--compress", "=", "z"}, {"zstd"}},
      {{"twine-gen", "--threads", ""}, {}},
      {{"twine-chain", "--memory", ""}, {}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(offered(c.words, dir.path()), c.want);
  }
}

}  // namespace
}  // namespace twine::test
