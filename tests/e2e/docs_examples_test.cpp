// The examples of the README, the documents under docs/ and the manual pages
// run as they are written: a console block prints what it shows, and every
// other command example exits 0, so that a document that rots fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace twine::test {
namespace fs = std::filesystem;
namespace {

const std::string kSource = TWINE_SOURCE_DIR;

// The documents whose examples run: the README and every page of docs/.
std::vector<std::string> documents() {
  std::vector<std::string> found = {kSource + "/README.md"};
  for (const auto& e : fs::directory_iterator(kSource + "/docs")) {
    if (e.path().extension() == ".md") found.push_back(e.path().string());
  }
  std::sort(found.begin() + 1, found.end());
  return found;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t eol = text.find('\n', at);
    lines.push_back(text.substr(at, eol == std::string::npos ? std::string::npos : eol - at));
    if (eol == std::string::npos) break;
    at = eol + 1;
  }
  return lines;
}

// A fenced block of a Markdown document: its language word and its lines,
// the fence's own indentation taken off.
struct Block {
  std::string file;
  std::size_t line = 0;  // of the opening fence, from 1
  std::string language;
  std::vector<std::string> lines;
};

std::vector<Block> fenced_blocks(const std::string& file) {
  std::vector<Block> blocks;
  const std::vector<std::string> lines = lines_of(read_file(file));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t indent = lines[i].find_first_not_of(' ');
    if (indent == std::string::npos || lines[i].compare(indent, 3, "```") != 0) continue;
    Block b{fs::path(file).filename().string(), i + 1, lines[i].substr(indent + 3), {}};
    for (++i; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (l.find_first_not_of(' ') == indent && l.compare(indent, 3, "```") == 0) break;
      b.lines.push_back(l.size() > indent ? l.substr(indent) : std::string());
    }
    blocks.push_back(b);
  }
  return blocks;
}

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

// The build folder first on the path, so that the examples' command names
// are the programs under test, started by name as a reader types them.
std::string path_setting() {
  return "export PATH='" + fs::path(TWINE_EXE).parent_path().string() + "':\"$PATH\"\n";
}

// A folder of commands of the programs' names that start them through the
// run prefix (a memory checker, say); first on the path, for the examples
// checked by their status alone.
std::string checked_path_setting() {
  static const ScratchDir bin;
  static const bool made = [] {
    for (const std::string& name : programs()) {
      std::string words;
      for (const std::string& w : checked_command((fs::path(TWINE_EXE).parent_path() / name).string())) {
        words += " '" + w + "'";
      }
      const std::string path = bin / name;
      write_file(path, "#!/bin/sh\nexec" + words + " \"$@\"\n");
      fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    }
    return true;
  }();
  (void)made;
  return "export PATH='" + bin.path() + "':\"$PATH\"\n";
}

// A scratch folder holding the bundled examples, as the README's tour uses
// them.
void copy_examples(const ScratchDir& dir) {
  fs::copy(kSource + "/examples", dir / "examples", fs::copy_options::recursive);
}

// The files the other examples name, made once from the bundled examples
// (without the run prefix: they only make the ground the examples stand on):
// a.rec and b.rec in merge order, the year's and the runs' files, compressed
// copies, big-endian files, a damaged one and a text.
const std::string& fixture() {
  static const ScratchDir dir;
  static const bool made = [] {
    copy_examples(dir);
    const test::Run setup = run_shell(path_setting() + R"(set -e
cp examples/a.rec a.rec
twine-chain -o b.rec -l /dev/null --name U examples/b.rec
for f in c jan feb mar apr run run.1 run.2 f old new; do cp a.rec $f.rec; done
gzip -k a.rec b.rec run.rec new.rec
zstd -q a.rec b.rec jan.rec feb.rec mar.rec apr.rec run.rec run.1.rec run.2.rec
twine-dump a.rec > small.txt
twine-dump a.rec | ZANT_ENDIAN=big:3 twine-gen -o a.be
twine-dump b.rec | ZANT_ENDIAN=big:3 twine-gen -o b.be
head -c 300 a.rec > cut.rec
)", dir.path());
    EXPECT_EQ(setup.status, 0) << setup.err;
    return true;
  }();
  (void)made;
  return dir.path();
}

// Whether `actual` is `expected`, where a line "..." of `expected` stands
// for any number of lines.
bool lines_match(const std::vector<std::string>& expected, std::size_t e,
                 const std::vector<std::string>& actual, std::size_t a) {
  if (e == expected.size()) return a == actual.size();
  if (expected[e] == "...") {
    for (std::size_t k = a; k <= actual.size(); ++k) {
      if (lines_match(expected, e + 1, actual, k)) return true;
    }
    return false;
  }
  return a < actual.size() && expected[e] == actual[a] && lines_match(expected, e + 1, actual, a + 1);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// A command of a console block and what it prints (standard output and
// standard error as one stream).
struct Step {
  std::string command;
  std::vector<std::string> expected;
};

std::vector<Step> console_steps(const Block& b) {
  std::vector<Step> steps;
  for (const std::string& l : b.lines) {
    if (l.rfind("$ ", 0) == 0) {
      steps.push_back({l.substr(2), {}});
    } else if (!steps.empty()) {
      steps.back().expected.push_back(l);
    }
  }
  return steps;
}

TEST(DocsExamples, EveryConsoleBlockPrintsWhatItShows) {
  std::size_t blocks = 0;
  for (const std::string& file : documents()) {
    for (const Block& b : fenced_blocks(file)) {
      if (b.language != "console") continue;
      ++blocks;
      const std::vector<Step> steps = console_steps(b);
      ASSERT_FALSE(steps.empty()) << b.file << ":" << b.line;
      // One shell runs the block, so that a later command (echo $?) sees
      // what an earlier one left; a separator before each command splits
      // the output between them. Without the run prefix: the listing's
      // first line shows the name the program was started by, which a
      // memory checker would make its path.
      std::string script = path_setting() + "exec 2>&1\nst=0\n";
      for (const Step& s : steps) script += "printf '\\036\\n'; (exit $st); " + s.command + "\nst=$?\n";
      ScratchDir dir;
      copy_examples(dir);
      const test::Run run = run_shell(script, dir.path());
      std::vector<std::string> outputs;
      for (const std::string& l : lines_of(run.out)) {
        if (l == "\036") {
          outputs.emplace_back();
        } else if (!outputs.empty()) {
          outputs.back() += l + "\n";
        }
      }
      ASSERT_EQ(outputs.size(), steps.size()) << b.file << ":" << b.line << "\n" << run.out;
      for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(b.file + ":" + std::to_string(b.line) + ": $ " + steps[i].command);
        const std::vector<std::string> actual = lines_of(outputs[i]);
        EXPECT_TRUE(lines_match(steps[i].expected, 0, actual, 0))
            << "shown:\n" << joined(steps[i].expected) << "printed:\n" << outputs[i];
      }
    }
  }
  EXPECT_GE(blocks, 5u);  // the README's tour at least
}

// The commands of an example line that are the project's own build, test
// and benchmark scripts, run elsewhere (CI runs the quick start) and too
// slow for the suite.
bool project_command(const std::string& line) {
  static const std::regex build(
      R"(^(scripts/|bench/|fuzz/|\.ci/|cmake |ctest |apt-get |sudo |dpkg |man |\./build/))");
  return std::regex_search(line, build);
}

// Runs one example line in a fresh copy of the fixture, through the run
// prefix; it must exit 0 (pipelines included: every command of one).
void expect_runs(const std::string& where, const std::string& line) {
  SCOPED_TRACE(where + ": " + line);
  ScratchDir dir;
  fs::copy(fixture(), dir.path(), fs::copy_options::recursive);
  const test::Run run = run_shell(checked_path_setting() + "set -o pipefail\n" + line, dir.path());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
}

TEST(DocsExamples, EveryCommandExampleOfTheDocumentsRuns) {
  std::size_t lines = 0;
  for (const std::string& file : documents()) {
    for (const Block& b : fenced_blocks(file)) {
      if (b.language != "sh") continue;
      for (std::size_t i = 0; i < b.lines.size(); ++i) {
        const std::string& line = b.lines[i];
        if (line.empty() || line[0] == '#' || project_command(line)) continue;
        ++lines;
        expect_runs(b.file + ":" + std::to_string(b.line + 1 + i), line);
      }
    }
  }
  EXPECT_GE(lines, 20u);
}

// The lines of a manual page's EXAMPLES section, its roff escapes read.
std::vector<std::string> manual_examples(const std::string& page) {
  const std::string text = read_file(page);
  const std::size_t start = text.find(".SH EXAMPLES\n");
  if (start == std::string::npos) return {};
  const std::size_t nf = text.find(".nf\n", start);
  const std::size_t fi = text.find(".fi\n", nf);
  std::vector<std::string> lines;
  for (std::string l : lines_of(text.substr(nf + 4, fi - nf - 4))) {
    l = std::regex_replace(l, std::regex(R"(\\-)"), "-");
    l = std::regex_replace(l, std::regex(R"(\\\(aq)"), "'");
    l = std::regex_replace(l, std::regex(R"(\\&)"), "");
    l = std::regex_replace(l, std::regex(R"(\\e)"), "\\");
    if (!l.empty()) lines.push_back(l);
  }
  return lines;
}

TEST(DocsExamples, EveryExampleOfTheManualPagesRuns) {
  std::size_t pages = 0;
  for (const auto& e : fs::directory_iterator(kSource + "/man")) {
    if (e.path().extension() != ".1") continue;
    const std::vector<std::string> lines = manual_examples(e.path().string());
    if (lines.empty()) continue;
    ++pages;
    for (const std::string& line : lines) expect_runs(e.path().filename().string(), line);
  }
  EXPECT_GE(pages, 5u);
}

}  // namespace
}  // namespace twine::test
