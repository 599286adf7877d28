// Inputs compressed by the gzip, xz and zstd command-line tools: every
// companion reads them as it reads the plain files (found by their first
// bytes, never by name), on files and pipes, with frames one after
// another; damage in the stream is damage of that input, with the
// library's reason; and twine-chain merges in passes where the inputs'
// decoders together take more than --memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "support/scratch.h"

namespace twine::test {
namespace fs = std::filesystem;
namespace {

const std::string kChain = TWINE_CHAIN_EXE;
const std::string kDump = TWINE_DUMP_EXE;
const std::string kSplit = TWINE_SPLIT_EXE;
const std::string kDiff = TWINE_DIFF_EXE;

struct Method {
  const char* name;   // as the listing and the messages name it
  const char* tool;   // the command that makes the files
};
const Method kMethods[] = {{"gzip", "gzip"}, {"xz", "xz"}, {"zstd", "zstd -q"}};

// Input k: 120 pairs of 1200 data words (a little under 600 KB), steps
// rising from k, names T and U, so that the inputs overlap, share steps and
// hold duplicates across files; large enough that every tool writes it in
// many blocks.
std::string input_bytes(int k) {
  std::string bytes;
  for (int i = 0; i < 60; ++i) {
    for (const char* name : {"T", "U"}) {
      Label l = pair_label(k + i, name, (k + i) % 3, k);
      l.dim1 = 40;
      l.dim2 = 30;
      bytes += pair(l);
    }
  }
  return bytes;
}

// Runs a script in `dir` and expects it to succeed.
void shell_ok(const std::string& script, const std::string& dir) {
  const test::Run r = run_shell(script, dir);
  ASSERT_EQ(r.status, 0) << script << "\n" << r.err;
}

// Compresses the file `from` into `to` with the method's tool.
void compress(const Method& m, const std::string& from, const std::string& to,
              const std::string& dir, const std::string& flags = "") {
  shell_ok(std::string(m.tool) + " " + flags + " -c < '" + from + "' > '" + to + "'", dir);
}

// The folder of a test: plain/inK and packed/inK (the same name,
// compressed), for k = 1..n.
struct Inputs {
  ScratchDir dir;
  explicit Inputs(const Method& m, int n = 3) {
    fs::create_directory(dir / "plain");
    fs::create_directory(dir / "packed");
    for (int k = 1; k <= n; ++k) {
      const std::string name = "in" + std::to_string(k);
      write_file(dir / ("plain/" + name), input_bytes(k));
      compress(m, "plain/" + name, "packed/" + name, dir.path());
    }
  }
  std::string operator/(std::string_view name) const { return dir / name; }
};

// The listing without the lines that name an input's compression.
std::string without_compression_lines(const std::string& listing) {
  static const std::regex line(R"(         INPUT +\d+ DECOMPRESSED \([A-Z]+\): [^\n]*\n)");
  return std::regex_replace(listing, line, "");
}

class CompressedInput : public ::testing::TestWithParam<Method> {};

// twine-chain merges the compressed inputs into the bytes it makes of the
// plain ones, with and without a selection (whose skipped data records are
// passed over inside the stream), with the same listing but for the lines
// naming each input's compression, and the summary naming it too.
TEST_P(CompressedInput, TwineChainMergesThemAsThePlainFiles) {
  const Method m = GetParam();
  Inputs in(m);
  for (const std::string options : {"", "--name T --level 1:", "--step 30:40 --kind GRID"}) {
    SCOPED_TRACE(options);
    // Each folder's run under the same names, so that only the compression
    // lines may tell the listings apart.
    auto merge = [&](const std::string& folder) {
      const test::Run r = run_shell(shell_command(kChain) + " -o out -l lst --summary json " +
                                        options + " in1 in2 in3 in1",
                                    in / folder);
      EXPECT_EQ(r.status, 0) << r.err;
    };
    merge("plain");
    merge("packed");
    const std::string plain = read_file(in / "plain/out");
    EXPECT_GT(plain.size(), 0u);
    EXPECT_TRUE(read_file(in / "packed/out") == plain);
    const std::string listing = read_file(in / "packed/lst");
    EXPECT_EQ(without_compression_lines(listing), read_file(in / "plain/lst"));
    const std::string upper = m.name == std::string("gzip") ? "GZIP"
                              : m.name == std::string("xz") ? "XZ"
                                                            : "ZSTD";
    EXPECT_NE(listing.find("INPUT     2 DECOMPRESSED (" + upper + "): in2\n"), std::string::npos)
        << listing;
    const std::string named = "\"compression\": \"" + std::string(m.name) + "\"";
    EXPECT_NE(read_file(in / "packed/json").find(named), std::string::npos);
    EXPECT_EQ(read_file(in / "plain/json").find(named), std::string::npos);
    for (const char* folder : {"plain/", "packed/"}) {
      for (const char* f : {"out", "lst", "json"}) fs::remove(in / (folder + std::string(f)));
    }
  }
}

// twine-dump, twine-split and twine-diff read the compressed inputs as the
// plain ones.
TEST_P(CompressedInput, TheOtherCompanionsReadThemAsThePlainFiles) {
  const Method m = GetParam();
  Inputs in(m, 2);
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{}, {"--labels"}, {"--check"}, {"--summary", "--json"}}) {
    SCOPED_TRACE(form.empty() ? "text" : form[0]);
    auto dump = [&](const std::string& folder) {
      std::vector<std::string> args = form;
      args.push_back("in1");
      return run_checked(kDump, args, in / folder);
    };
    const test::Run plain = dump("plain");
    const test::Run packed = dump("packed");
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(packed.status, 0) << packed.err;
    if (form.size() == 2) {
      EXPECT_NE(packed.out.find("\"compression\": \"" + std::string(m.name) + "\""),
                std::string::npos)
          << packed.out;
    } else {
      EXPECT_TRUE(packed.out == plain.out);
    }
  }

  for (const char* folder : {"plain", "packed"}) {
    fs::create_directory(in / (folder + std::string("/split")));
    const test::Run r = run_checked(kSplit, {"--by", "name", "-d", "split", "-l", "lst", "in1", "in2"},
                                    in / folder);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  const Files split = folder_files(in / "plain/split");
  EXPECT_EQ(split.size(), 2u);
  EXPECT_TRUE(folder_files(in / "packed/split") == split);
  EXPECT_EQ(read_file(in / "packed/lst"), read_file(in / "plain/lst"));

  // Compared with its plain self, a compressed file differs in nothing; with
  // another input, in what the plain files differ in.
  const test::Run same = run_checked(kDiff, {"plain/in1", "packed/in1"}, in.dir.path());
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  const test::Run plain_other = run_checked(kDiff, {"in1", "in2"}, in / "plain");
  const test::Run packed_other = run_checked(kDiff, {"in1", "in2"}, in / "packed");
  EXPECT_EQ(plain_other.status, 1);
  EXPECT_EQ(packed_other.status, 1) << packed_other.err;
  std::string named = plain_other.out;
  for (const char* side : {"A: in1", "B: in2"}) {
    const std::size_t at = named.find(" little-endian\n", named.find(side));
    named.insert(at + 14, ", " + std::string(m.name));
  }
  EXPECT_EQ(packed_other.out, named);
  EXPECT_EQ(named.find("total            0"), std::string::npos) << "pairs were compared";
}

// Frames (members, streams) one after another read as one stream, an empty
// frame among them, and the cut between them inside a record; an empty
// compressed file is an empty input; a pipe reads as a file.
TEST_P(CompressedInput, FramesOneAfterAnotherEmptyFilesAndPipes) {
  const Method m = GetParam();
  ScratchDir dir;
  const std::string bytes = input_bytes(1);
  write_file(dir / "head", bytes.substr(0, 100001));
  write_file(dir / "none", "");
  write_file(dir / "tail", bytes.substr(100001));
  compress(m, "head", "1", dir.path());
  compress(m, "none", "2", dir.path());
  compress(m, "tail", "3", dir.path());
  shell_ok("cat 1 2 3 > joined", dir.path());
  write_file(dir / "plain", bytes);

  // One input and no selection: the merge copies its pairs.
  test::Run r = run_checked(kChain, {"-o", "out", "-l", "lst", "joined"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_file(dir / "out") == bytes);

  // An empty compressed input merges as an empty plain one.
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  fs::copy_file(dir / "2", dir / "a/empty");
  write_file(dir / "b/empty", "");
  for (const char* folder : {"a", "b"}) {
    r = run_checked(kChain, {"-o", "out", "-l", "lst", "../plain", "empty"}, dir / folder);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  EXPECT_TRUE(read_file(dir / "a/out") == read_file(dir / "b/out"));
  r = run_checked(kDump, {"empty"}, dir / "a");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, run_checked(kDump, {"empty"}, dir / "b").out);

  // Standard input and a pipe named as a file, the second cut inside a
  // record as its plain twin is.
  const test::Run ref = run_checked(
      kChain, {"-o", "out.ref", "-l", "lst.ref", "--allow-damaged", "plain", "head"}, dir.path());
  ASSERT_EQ(ref.status, 0) << ref.err;
  ASSERT_NE(ref.err.find("head (input 2): pair 11 at byte 96800: its data record cannot be read"),
            std::string::npos)
      << ref.err;
  r = run_shell("cat joined | " + shell_command(kChain) +
                    " -o out.pipe -l lst.pipe --allow-damaged - <(cat 1)",
                dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("(input 2): pair 11 at byte 96800: its data record cannot be read"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(read_file(dir / "out.pipe") == read_file(dir / "out.ref"));
  r = run_shell("cat joined | " + shell_command(kDump) + " --labels -", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" T "), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.find('\n')),
            run_shell("cat plain | " + shell_command(kDump) + " --labels -", dir.path())
                .out.substr(r.out.find('\n')));
}

// Inputs whose decoders together take more than --memory are merged in
// passes whose inputs fit, with the bytes, listing and dropped pairs of one
// pass, the listing saying why, and no temporary file left behind.
TEST(CompressedInputMemory, InputsOverTheBudgetAreMergedInPasses) {
  ScratchDir dir;
  fs::create_directory(dir / "plain");
  fs::create_directory(dir / "packed");
  for (int k = 1; k <= 6; ++k) {
    const std::string name = "in" + std::to_string(k);
    write_file(dir / ("plain/" + name), input_bytes(k));
    // Through a pipe the tool does not know the size, and keeps the 16 MiB
    // window asked for: each decoder takes a little over 16 MiB.
    compress(kMethods[2], "plain/" + name, "packed/" + name, dir.path(), "--long=24");
  }
  auto merge = [&](const std::string& folder, const std::string& options) {
    const test::Run r = run_shell(
        shell_command(kChain) + " -o out -l lst --dropped drop " + options +
            " in1 in2 in3 in4 in5 in6",
        dir / folder);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> made;
    for (const char* name : {"/out", "/lst", "/drop"}) {
      made.push_back(read_file(dir / (folder + name)));
      fs::remove(dir / (folder + name));
    }
    return made;
  };
  const std::vector<std::string> plain = merge("plain", "");
  const Files before = folder_files(dir / "packed");
  const std::vector<std::string> passes = merge("packed", "--memory 40M");
  EXPECT_TRUE(passes[0] == plain[0]);
  EXPECT_TRUE(passes[2] == plain[2]);
  EXPECT_GT(plain[2].size(), 0u);
  // Six decoders of a little over 16 MiB each, as the library counts them.
  static const std::regex why(
      "         IN 3 PASSES FOR MEMORY: THE INPUTS' DECODERS TAKE (\\d+) MiB, MORE THAN "
      "--memory 40 MiB\n");
  std::smatch said;
  ASSERT_TRUE(std::regex_search(passes[1], said, why)) << passes[1];
  EXPECT_GE(std::stoi(said[1]), 96);
  EXPECT_LE(std::stoi(said[1]), 112);
  std::string listing = passes[1];
  listing.erase(said.position(0), said.length(0));
  EXPECT_EQ(without_compression_lines(listing).substr(listing.find('\n')),
            plain[1].substr(plain[1].find('\n')));
  EXPECT_TRUE(folder_files(dir / "packed") == before);

  // Under the default budget the six fit: one pass, nothing said.
  const std::vector<std::string> one = merge("packed", "");
  EXPECT_TRUE(one[0] == plain[0]);
  EXPECT_EQ(one[1].find("PASSES FOR MEMORY"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Methods, CompressedInput, ::testing::ValuesIn(kMethods),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace twine::test
