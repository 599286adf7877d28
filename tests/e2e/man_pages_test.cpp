// The manual pages as man shows them: no warning from man or groff, and no
// words run together by a font macro. A macro that alternates fonts (.BR,
// .IR, ...) joins its arguments without a space, so prose left on its line
// after the macro's own words (".BR "BYTE ORDER" ). Nothing else") reads
// "ORDER).Nothingelse": the line is fine to groff and wrong to a reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace twine::test {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> pages() {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(std::string(TWINE_SOURCE_DIR) + "/man")) {
    if (e.path().extension() == ".1") found.push_back(e.path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The arguments of a macro line as groff reads them: separated by blanks,
// a quoted argument running to its closing quote ("" inside it is a quote),
// an escape (\ , \fB) kept with its character.
std::vector<std::string> macro_arguments(std::string_view rest) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    if (i >= rest.size()) break;
    std::string arg;
    if (rest[i] == '"') {
      for (++i; i < rest.size(); ++i) {
        if (rest[i] == '"' && i + 1 < rest.size() && rest[i + 1] == '"') {
          arg += '"';
          ++i;
        } else if (rest[i] == '"') {
          ++i;
          break;
        } else {
          arg += rest[i];
        }
      }
    } else {
      for (; i < rest.size() && rest[i] != ' '; ++i) {
        arg += rest[i];
        if (rest[i] == '\\' && i + 1 < rest.size()) arg += rest[++i];
      }
    }
    args.push_back(arg);
  }
  return args;
}

// Why a font-alternating macro's arguments run words together: two
// neighbours that are both words of prose ("Nothing" "else"), or a word
// after closing punctuation (")." "Nothing"). Empty when they do not.
std::string runs_together(const std::vector<std::string>& args) {
  static const std::regex word("[A-Za-z]{2,}[,.;:!?]?");
  static const std::regex closing("[)\\]]+[,.;:!?]");
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string& a = args[i];
    const std::string& b = args[i + 1];
    const bool b_starts_word = !b.empty() && std::isalnum(static_cast<unsigned char>(b[0]));
    if ((std::regex_match(a, word) && std::regex_match(b, word)) ||
        (std::regex_match(a, closing) && b_starts_word)) {
      return "\"" + a + "\" and \"" + b + "\" are joined";
    }
  }
  return {};
}

TEST(ManPages, RunTogetherWordsAreFound) {
  const struct {
    const char* line;
    bool joined;
  } cases[] = {
      {"\"BYTE ORDER\" ). Nothing else is printed", true},
      {"\"BYTE ORDER\" ).", false},
      {"twine (1).", false},
      {"( \\-\\-drop \" for \" \\-\\-dropped ).", false},
      {". out .twine-chain. XXXXXX", false},
      {"file s", false},
      {"name | kind | level | step", false},
      {"see the page", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runs_together(macro_arguments(c.line)).empty(), !c.joined) << c.line;
  }
}

const std::map<std::string, std::string> kEnv = {{"LC_ALL", "C"}, {"MANWIDTH", "80"}};

TEST(ManPages, ManAndGroffFindNothingToWarnAbout) {
  // A page they do warn about: an unknown macro, text cut by a break.
  ScratchDir dir;
  write_file(dir / "bad.1", ".TH BAD 1\n.SH NAME\nbad\n.ZZ what\n\\fB\\*(qq\n");
  EXPECT_NE(run_program("man", {"--warnings", "-l", dir / "bad.1"}, "/", kEnv).err, "");
  EXPECT_NE(run_program("groff", {"-man", "-ww", "-z", dir / "bad.1"}, "/", kEnv).err, "");

  const std::vector<std::string> all = pages();
  ASSERT_GE(all.size(), 5u);
  const std::regex alternating("^\\.(BR|RB|BI|IB|IR|RI) (.*)$");
  for (const std::string& page : all) {
    SCOPED_TRACE(page);
    const std::map<std::string, std::string>& env = kEnv;
    const test::Run man = run_program("man", {"--warnings", "-l", page}, "/", env);
    EXPECT_EQ(man.status, 0) << man.err;
    EXPECT_EQ(man.err, "");
    EXPECT_NE(man.out.find("NAME"), std::string::npos);
    const test::Run groff = run_program("groff", {"-man", "-ww", "-z", page}, "/", env);
    EXPECT_EQ(groff.status, 0) << groff.err;
    EXPECT_EQ(groff.err, "");

    std::istringstream lines(read_file(page));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      std::smatch m;
      if (!std::regex_match(line, m, alternating)) continue;
      EXPECT_EQ(runs_together(macro_arguments(m[2].str())), "")
          << "line " << number << ": " << line;
    }
  }
}

}  // namespace
}  // namespace twine::test
