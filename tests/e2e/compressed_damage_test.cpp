// Damage in a compressed stream (a cut file, a failed checksum, bytes after
// the last frame that start none, a zstd window over the limit) is damage
// of that input for every companion: the message names the input, the pair
// reached and the library's reason; the run fails with status 3 and
// changes nothing, unless --allow-damaged keeps the pairs before it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "e2e/listing_text.h"
#include "support/json_schema.h"
#include "support/scratch.h"

namespace twine::test {
namespace {

const std::string kChain = TWINE_CHAIN_EXE;
const std::string kDump = TWINE_DUMP_EXE;
const std::string kSplit = TWINE_SPLIT_EXE;
const std::string kDiff = TWINE_DIFF_EXE;

// 200 pairs of 2000 data words: about 1.6 MB, written by each tool in
// several blocks, so that a cut file still gives the pairs before the cut.
std::string plain_bytes() {
  std::string bytes;
  for (int i = 0; i < 200; ++i) {
    Label l = pair_label(i / 2 + 1, i % 2 == 0 ? "T" : "U", 1, 1);
    l.dim1 = 50;
    l.dim2 = 40;
    bytes += pair(l);
  }
  return bytes;
}

struct Damage {
  const char* what;
  // Makes "packed" in the current folder from "plain".
  const char* make;
  // The library's reason, as the message quotes it.
  const char* reason;
  // Where the damage is met: before the end of the decompressed bytes,
  // at their end, or either (the library may hold back the last block
  // until its checksum is checked).
  enum { early, at_end, either } where;
};

// Offsets from a file's end: the last four bytes of a gzip member are its
// length, the four before them its CRC; a zstd frame ends with its
// checksum (on by default in the tool).
const Damage kDamage[] = {
    {"gzip, cut", "gzip -c plain > full; head -c $(( $(stat -c %s full) / 2 )) full > packed",
     "gzip: the compressed data end before the end of their frame", Damage::early},
    {"xz, cut", "xz -c plain > full; head -c $(( $(stat -c %s full) / 2 )) full > packed",
     "xz: the compressed data end before the end of their frame", Damage::early},
    {"zstd, cut", "zstd -qc plain > full; head -c $(( $(stat -c %s full) / 2 )) full > packed",
     "zstd: the compressed data end before the end of their frame", Damage::early},
    {"gzip, its CRC flipped",
     "gzip -c plain > packed; printf '\\125' | dd of=packed bs=1 conv=notrunc status=none "
     "seek=$(( $(stat -c %s packed) - 8 ))",
     "gzip: incorrect data check", Damage::at_end},
    {"zstd, its checksum flipped",
     "zstd -qc plain > packed; printf '\\125' | dd of=packed bs=1 conv=notrunc status=none "
     "seek=$(( $(stat -c %s packed) - 2 ))",
     "zstd: Restored data doesn't match checksum", Damage::either},
    {"xz, a byte of its check flipped",
     "xz -c plain > packed; printf '\\125' | dd of=packed bs=1 conv=notrunc status=none "
     "seek=$(( $(stat -c %s packed) - 40 ))",
     "xz: compressed data are corrupt", Damage::either},
    {"gzip, garbage after its member", "gzip -c plain > packed; echo not a gzip member >> packed",
     "gzip: incorrect header check", Damage::at_end},
    {"xz, garbage after its stream",
     "xz -c plain > packed; echo not an xz stream, nor padding of one >> packed",
     "xz: compressed data are corrupt", Damage::at_end},
    {"zstd, garbage after its frame", "zstd -qc plain > packed; echo not a zstd frame >> packed",
     "zstd: Unknown frame descriptor", Damage::at_end},
    {"zstd, a window over the limit", "zstd -q --long=28 -c < plain > packed",
     "zstd: a frame asks for a window over the 128 MiB allowed", Damage::early},
};

class CompressedDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(CompressedDamage, IsDamageOfThatInputForEveryCompanion) {
  const Damage d = GetParam();
  ScratchDir dir;
  const std::string plain = plain_bytes();
  write_file(dir / "plain", plain);
  ASSERT_EQ(run_shell(d.make, dir.path()).status, 0);

  // Strict: status 3, the message names the input, the pair and the
  // reason, and the older output stays.
  write_file(dir / "out", "an older result");
  test::Run r = run_checked(kChain, {"-o", "out", "-l", "lst", "packed"}, dir.path());
  EXPECT_EQ(r.status, 3) << r.err;
  const std::regex said("twine-chain: packed: pair (\\d+) at byte (\\d+): the decompression "
                        "stops there \\(([^\\n]*)\\); repair or leave out that input, or give "
                        "--allow-damaged to merge it up to that pair\\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.err, m, said)) << r.err;
  // The match points into r.err, which the next runs replace.
  const std::string at = "packed: pair " + m[1].str() + " at byte " + m[2].str() + ": ";
  EXPECT_EQ(m[3].str().rfind(d.reason, 0), 0u) << m[3];
  const std::size_t byte = std::stoull(m[2]);
  const std::size_t pair_bytes = plain.size() / 200;
  EXPECT_EQ(byte % pair_bytes, 0u);
  EXPECT_EQ(std::stoull(m[1]), byte / pair_bytes + 1);
  if (d.where != Damage::either) {
    EXPECT_EQ(byte < plain.size(), d.where == Damage::early) << byte;
  }
  EXPECT_EQ(read_file(dir / "out"), "an older result");
  EXPECT_NE(read_file(dir / "lst").find("WARNING: ERROR OCCURRED DURING READ"), std::string::npos);

  // Allowed: the pairs before the damage are merged (here, copied).
  r = run_checked(kChain, {"-o", "out", "-l", "lst", "--allow-damaged", "packed"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(d.reason), std::string::npos) << r.err;
  EXPECT_TRUE(read_file(dir / "out") == plain.substr(0, byte));

  // The other companions: the same status and reason.
  for (const auto& [exe, args] :
       {std::pair{kDump, std::vector<std::string>{"--labels", "packed"}},
        std::pair{kSplit, std::vector<std::string>{"--by", "name", "-l", "split.lst", "packed"}},
        std::pair{kDiff, std::vector<std::string>{"plain", "packed"}}}) {
    SCOPED_TRACE(exe);
    r = run_checked(exe, args, dir.path());
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find(at + "the decompression stops there (" + d.reason), std::string::npos)
        << r.err;
  }
  EXPECT_FALSE(file_exists(dir / "T.rec"));
}

// A read that the system fails under a decoder is a failed read, not
// damage: the run stops with status 39 whatever --allow-damaged says.
TEST(CompressedReadFault, AFailedReadIsNoDamage) {
  ScratchDir dir;
  write_file(dir / "plain", plain_bytes());
  ASSERT_EQ(run_shell("zstd -qc plain > packed", dir.path()).status, 0);
  const auto env = fault_env("read,readv,pread", "/packed", EIO, 1);
  for (const auto& [exe, args] :
       {std::pair{kChain, std::vector<std::string>{"-o", "out", "-l", "lst", "--allow-damaged",
                                                   "packed"}},
        std::pair{kDump, std::vector<std::string>{"--labels", "packed"}},
        std::pair{kSplit, std::vector<std::string>{"--by", "name", "-l", "lst", "--allow-damaged",
                                                   "packed"}},
        std::pair{kDiff, std::vector<std::string>{"--allow-damaged", "plain", "packed"}}}) {
    SCOPED_TRACE(exe);
    const test::Run r = run_checked(exe, args, dir.path(), env);
    EXPECT_EQ(r.status, 39) << r.err;
    EXPECT_NE(r.err.find("packed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Input/output error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("decompression"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(file_exists(dir / "out"));
  EXPECT_FALSE(file_exists(dir / "T.rec"));
}

// The summary of a run that a damaged first input stopped before it read
// the second does not guess the second's compression or byte order.
TEST(CompressedDamageSummary, AnInputNeverReadHasNoCompressionOrByteOrder) {
  ScratchDir dir;
  write_file(dir / "plain", plain_bytes());
  ASSERT_EQ(run_shell("zstd -q --long=28 -c < plain > wide && gzip -c plain > packed",
                      dir.path())
                .status,
            0);
  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "--allow-damaged" : "strict");
    std::vector<std::string> args = {"-o", "out", "-l", "lst", "--summary", "sum", "wide",
                                     "packed"};
    if (allow) args.push_back("--allow-damaged");
    const test::Run r = run_checked(kChain, args, dir.path());
    EXPECT_EQ(r.status, allow ? 0 : 3) << r.err;
    const std::string text = read_file(dir / "sum");
    EXPECT_EQ(schema_problems(text), "");
    const nlohmann::json s = nlohmann::json::parse(text);
    EXPECT_EQ(s["inputs"][0]["compression"], "zstd");
    if (allow) {
      EXPECT_EQ(s["inputs"][1]["compression"], "gzip");
      EXPECT_EQ(s["inputs"][1]["byte_order"], "little");
    } else {
      EXPECT_TRUE(s["inputs"][1]["compression"].is_null()) << text;
      EXPECT_TRUE(s["inputs"][1]["byte_order"].is_null()) << text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, CompressedDamage, ::testing::ValuesIn(kDamage),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace twine::test
