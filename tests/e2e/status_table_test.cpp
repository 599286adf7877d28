// The companions' one table of exit statuses stands the same in the README
// and in every companion's manual page, row for row.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/scratch.h"

namespace twine::test {
namespace fs = std::filesystem;
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;  // status, meaning

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t eol = text.find('\n', at);
    lines.push_back(text.substr(at, eol - at));
    if (eol == std::string::npos) break;
    at = eol + 1;
  }
  return lines;
}

// The rows of the table under the README's "Exit status" heading.
Rows readme_rows() {
  const std::vector<std::string> lines = lines_of(read_file(std::string(TWINE_SOURCE_DIR) + "/README.md"));
  Rows rows;
  bool in_section = false;
  for (const std::string& l : lines) {
    if (l.rfind("## ", 0) == 0) in_section = l == "## Exit status";
    if (!in_section || l.rfind("| ", 0) != 0 || l == "| status | meaning |") continue;
    const std::size_t bar = l.find(" | ");
    rows.emplace_back(l.substr(2, bar - 2), l.substr(bar + 3, l.size() - bar - 5));
  }
  return rows;
}

// The entries of a manual page's EXIT STATUS section: each .TP's tag and its
// text, joined into one line, with the roff escapes read.
Rows page_rows(const std::string& page) {
  Rows rows;
  bool in_section = false;
  for (std::string l : lines_of(read_file(page))) {
    if (l.rfind(".SH ", 0) == 0) {
      in_section = l == ".SH EXIT STATUS";
      continue;
    }
    if (!in_section) continue;
    l = std::regex_replace(l, std::regex(R"(\\-)"), "-");
    if (l == ".TP") {
      rows.emplace_back();
    } else if (!rows.empty() && rows.back().first.empty() && l.rfind(".B ", 0) == 0) {
      rows.back().first = std::regex_replace(l.substr(3), std::regex("\""), "");
    } else if (!rows.empty()) {
      rows.back().second += (rows.back().second.empty() ? "" : " ") + l;
    }
  }
  return rows;
}

TEST(StatusTable, EveryCompanionPageGivesTheReadmeTable) {
  const Rows readme = readme_rows();
  ASSERT_GE(readme.size(), 10u);  // the heading and the table were found
  std::size_t pages = 0;
  for (const auto& e : fs::directory_iterator(std::string(TWINE_SOURCE_DIR) + "/man")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("twine-", 0) != 0 || e.path().extension() != ".1") continue;
    ++pages;
    SCOPED_TRACE(name);
    const Rows rows = page_rows(e.path().string());
    ASSERT_EQ(rows.size(), readme.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].first, readme[i].first);
      EXPECT_EQ(rows[i].second, readme[i].second);
    }
  }
  EXPECT_GE(pages, 4u);
}

}  // namespace
}  // namespace twine::test
