// Compressed outputs: twine-chain, twine-split and twine-gen write gzip, xz
// or zstd where the name ends in .gz, .xz or .zst or --compress says so,
// which the tools decompress to the bytes of the plain run; the outputs are
// replaced only at success, as plain ones are.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "support/scratch.h"

namespace twine::test {
namespace fs = std::filesystem;
namespace {

const std::string kChain = TWINE_CHAIN_EXE;
const std::string kSplit = TWINE_SPLIT_EXE;
const std::string kGen = TWINE_GEN_EXE;
const std::string kDump = TWINE_DUMP_EXE;

struct Method {
  const char* name;
  const char* suffix;
  const char* magic;  // the first bytes of what it writes
};
const Method kMethods[] = {
    {"gzip", ".gz", "\x1f\x8b"}, {"xz", ".xz", "\xfd" "7zXZ"}, {"zstd", ".zst", "\x28\xb5\x2f\xfd"}};

// Two inputs that share steps; the second ends with a pair the merge drops.
std::string input_bytes(int k) {
  std::string bytes;
  for (int i = 0; i < 80; ++i) {
    Label l = pair_label(i / 2 + 1, i % 2 == 0 ? "T" : "U", k, k);
    l.dim1 = 30;
    l.dim2 = 20;
    bytes += pair(l);
  }
  // Below the last label of input 1, which has ended by then: dropped.
  if (k == 2) bytes += pair(pair_label(1, "T", 9, 2));
  return bytes;
}

// What the method's command-line tool makes of `file`, in `dir`.
std::string decompressed(const Method& m, const std::string& dir, const std::string& file) {
  const test::Run r = run_shell(std::string(m.name) + " -dc < '" + file + "'", dir);
  EXPECT_EQ(r.status, 0) << file << ": " << r.err;
  return r.out;
}

bool starts_with_magic(const std::string& bytes, const Method& m) {
  return bytes.rfind(m.magic, 0) == 0;
}

class CompressedOutput : public ::testing::TestWithParam<Method> {};

TEST_P(CompressedOutput, EachCompanionWritesWhatTheToolReadsBackAsThePlainRun) {
  const Method m = GetParam();
  ScratchDir dir;
  write_file(dir / "in1", input_bytes(1));
  write_file(dir / "in2", input_bytes(2));
  const std::string sfx = m.suffix;

  // twine-chain, by the names of the output and of the dropped pairs, and
  // by --compress under a plain name (the listing stays plain).
  test::Run r = run_checked(kChain, {"-o", "plain", "--dropped", "drop", "-l", "lst", "in1", "in2"},
                            dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_checked(kChain, {"-o", "out" + sfx, "--dropped", "drop" + sfx, "-l", "lst", "in1", "in2"},
                  dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_checked(kChain, {"-o", "out", "--compress", std::string(m.name) + ":2", "-l", "lst",
                           "in1", "in2"},
                  dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string plain = read_file(dir / "plain");
  ASSERT_GT(read_file(dir / "drop").size(), 0u);
  for (const std::string& file : {"out" + sfx, std::string("out")}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(starts_with_magic(read_file(dir / file), m));
    EXPECT_TRUE(decompressed(m, dir.path(), file) == plain);
  }
  EXPECT_TRUE(starts_with_magic(read_file(dir / ("drop" + sfx)), m));
  EXPECT_TRUE(decompressed(m, dir.path(), "drop" + sfx) == read_file(dir / "drop"));
  EXPECT_EQ(read_file(dir / "lst").substr(0, 4), " ** ");

  // twine-split: each file by the pattern's name.
  fs::create_directory(dir / "plain.d");
  fs::create_directory(dir / "packed.d");
  r = run_checked(kSplit, {"--by", "name", "-d", "plain.d", "-l", "lst", "in1", "in2"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_checked(kSplit,
                  {"--by", "name", "-d", "packed.d", "--pattern", "{}.rec" + sfx, "-l", "lst",
                   "in1", "in2"},
                  dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const Files split = folder_files(dir / "plain.d");
  ASSERT_EQ(split.size(), 2u);
  for (const auto& [name, bytes] : split) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(decompressed(m, dir.path(), "packed.d/" + name + sfx) == bytes);
  }
  EXPECT_EQ(folder_files(dir / "packed.d").size(), 2u);

  // twine-gen: the text of a dump back to a compressed file.
  const test::Run text = run_checked(kDump, {"in2"}, dir.path());
  ASSERT_EQ(text.status, 0) << text.err;
  r = run_checked(kGen, {"-o", "gen" + sfx}, dir.path(), {}, As::self, text.out);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(decompressed(m, dir.path(), "gen" + sfx) == input_bytes(2));
}

INSTANTIATE_TEST_SUITE_P(Methods, CompressedOutput, ::testing::ValuesIn(kMethods),
                         [](const auto& info) { return std::string(info.param.name); });

// --compress none writes plain under any name; zstd writes the content
// checksum, with one worker thread or several alike; standard output may be
// compressed too.
TEST(CompressedOutputOptions, NoneThreadsChecksumAndStandardOutput) {
  ScratchDir dir;
  write_file(dir / "in1", input_bytes(1));
  write_file(dir / "in2", input_bytes(2));
  test::Run r = run_checked(kChain, {"-o", "plain", "-l", "lst", "in1", "in2"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string plain = read_file(dir / "plain");

  r = run_checked(kChain, {"-o", "out.zst", "--compress", "none", "-l", "lst", "in1", "in2"},
                  dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_file(dir / "out.zst") == plain);

  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    for (const Method& m : {kMethods[1], kMethods[2]}) {
      const std::string out = std::string("t") + threads + m.suffix;
      r = run_checked(kChain, {"-o", out, "--threads", threads, "-l", "lst", "in1", "in2"},
                      dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(decompressed(m, dir.path(), out) == plain) << m.name;
    }
    // The frame header's descriptor (the byte after the magic) has the
    // content checksum flag, bit 2.
    const std::string frame = read_file(dir / (std::string("t") + threads + ".zst"));
    ASSERT_GT(frame.size(), 5u);
    EXPECT_NE(static_cast<unsigned char>(frame[4]) & 0x04, 0);
  }

  r = run_shell(shell_command(kChain) + " -o - --compress gzip -l lst in1 in2 | gzip -dc > back",
                dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_file(dir / "back") == plain);
}

// A compressed output is replaced only when the run succeeds: a damaged
// input or a full disk leaves the older file whole and nothing beside it.
TEST(CompressedOutputOptions, ReplacedOnlyAtSuccess) {
  ScratchDir dir;
  write_file(dir / "in1", input_bytes(1));
  write_file(dir / "cut", input_bytes(2).substr(0, 5000));
  write_file(dir / "out.zst", "an older result");
  const Files before = folder_files(dir.path());

  test::Run r = run_checked(kChain, {"-o", "out.zst", "-l", "/dev/null", "in1", "cut"}, dir.path());
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(folder_files(dir.path()) == before);

  r = run_checked(kChain, {"-o", "out.zst", "-l", "/dev/null", "in1"}, dir.path(),
                  fault_env("write,writev", "*out.zst.twine-chain.*", ENOSPC));
  EXPECT_EQ(r.status, 38) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_TRUE(folder_files(dir.path()) == before);

  r = run_checked(kChain, {"-o", "out.zst", "-l", "/dev/null", "in1"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(decompressed(kMethods[2], dir.path(), "out.zst") == input_bytes(1));
}

// Bad values of the options of compression and memory are bad command lines.
TEST(CompressedOutputOptions, BadValuesAreRefused) {
  ScratchDir dir;
  write_file(dir / "in1", input_bytes(1));
  struct Bad {
    std::string exe;
    std::vector<std::string> args;
    std::string said;
  };
  const std::vector<Bad> bad = {
      {kChain, {"--compress", "lz4"}, "--compress: \"lz4\" is not none, gzip, xz or zstd"},
      {kChain, {"--compress", "zstd:20"}, "the level of zstd is a number from 1 to 19"},
      {kChain, {"--compress", "gzip:0"}, "the level of gzip is a number from 1 to 9"},
      {kChain, {"--compress", "xz:"}, "the level of xz is a number from 0 to 9"},
      {kChain, {"--threads", "0"}, "--threads: \"0\" is not a number from 1 to 256"},
      {kChain, {"--memory", "12Q"}, "--memory: \"12Q\" is not a size"},
      {kSplit, {"--compress", "bzip2"}, "--compress: \"bzip2\" is not none, gzip, xz or zstd"},
      {kGen, {"--threads", "x"}, "--threads: \"x\" is not a number from 1 to 256"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.said);
    std::vector<std::string> args = b.args;
    if (b.exe == kChain) args.insert(args.end(), {"-o", "out", "in1"});
    if (b.exe == kSplit) args.insert(args.end(), {"--by", "name", "in1"});
    if (b.exe == kGen) args.insert(args.end(), {"-o", "out"});
    const test::Run r = run_checked(b.exe, args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(b.said), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(dir / "out"));
  }
}

}  // namespace
}  // namespace twine::test
