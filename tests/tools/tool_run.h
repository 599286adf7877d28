// Running twine-dump and twine-gen as a user would, in a scratch folder,
// through the run prefix (see checked_command).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/scratch.h"

namespace twine::test {

class ToolRun : public ::testing::Test {
 protected:
  test::Run dump(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
    return run_checked(TWINE_DUMP_EXE, args, dir.path(), env);
  }

  test::Run gen(const std::vector<std::string>& args, const std::string& text,
          const std::map<std::string, std::string>& env = {}) {
    return run_checked(TWINE_GEN_EXE, args, dir.path(), env, As::self, text);
  }

  // Writes `bytes` as file `name` of the scratch folder, dumps it and hands
  // the text to twine-gen; the regenerated file is `name`.gen.
  std::string regenerate(const std::string& name, std::string_view bytes) {
    write_file(dir / name, bytes);
    const test::Run d = dump({name});
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.err, "");
    const test::Run g = gen({"-o", name + ".gen"}, d.out);
    EXPECT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(g.err, "");
    return read_file(dir / (name + ".gen"));
  }

  ScratchDir dir;
};

// A CHAR pair whose data are the given bytes in reading order (a multiple
// of four): in the file each word holds its characters as a big-endian
// integer, so on this host every four bytes lie reversed.
inline std::string text_pair(const Label& label, std::string_view text) {
  std::string data;
  for (std::size_t at = 0; at < text.size(); at += 4) {
    for (int i = 3; i >= 0; --i) data += text[at + static_cast<std::size_t>(i)];
  }
  return label_record(label) + record(data);
}

}  // namespace twine::test
