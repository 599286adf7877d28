// --summary and --json: a file summed up name by name from its labels, its
// data records passed over, with damage reported as the full dump reports
// it.
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/json_schema.h"
#include "tools/tool_run.h"

namespace twine::test {
namespace {

using nlohmann::json;

// A length field as this host's files hold it.
std::string le(std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A file of several names, kinds, levels and steps, in merge order, with
// data records from a few words to far more than the read-ahead holds.
std::string generated_file() {
  std::string bytes;
  for (std::int32_t step = 1; step <= 6; ++step) {
    // The levels rise within T and the names keep one sequence from step to step, so the file
    // stays in merge order although U is absent from the even steps and NOTE from steps 1 to 3.
    // The test expects merge_order true of it.
    for (const std::int32_t level : {500, 850, 1000}) {
      bytes += pair({"GRID", step, "T", level, 20, 10, 0, 1});
    }
    // The packing density alternates, 2 in odd steps and 4 in even ones, so PS must be summed up
    // with the set of both values.
    bytes += pair({"SPEC", step, "PS", 0, 5, 1, 0, step % 2 == 0 ? 4 : 2});
    if (step % 2 == 1) {
      // Large data records every other step: 200 x 200 values.
      bytes += pair({"GRID", step, "U", -3, 200, 200, 0, 1});
      // U's first pair is 200x200 at level -3, and this one is 4 wide with a second dimension
      // equal to the step. U's ranges become 4 to 200 and 1 to 200, so the lows have to fall after
      // the first pair. Step 3 alone gives U a second kind, ZONL.
      bytes += pair({step == 3 ? "ZONL" : "GRID", step, "U", 7, 4, step, 0, 1});
    }
    // NOTE begins at step 4, so its first step differs from that of the whole file.
    if (step >= 4) bytes += pair({"CHAR", step, "NOTE", 0, 2, 1, 0, 0});
  }
  return bytes;
}

// What a name's line of the summary should say, counted from the label
// lines of twine-dump --labels and the offsets they give.
struct Counted {
  // Kinds are kept in the order they are met, since the JSON list is compared as a sequence. The
  // densities, levels and steps below are sets, which drop repeats and give lowest and highest
  // from their two ends.
  std::vector<std::string> kinds;
  std::int32_t dim1_low = 0, dim1_high = 0, dim2_low = 0, dim2_high = 0;
  std::set<std::int32_t> npack;
  std::set<std::int32_t> levels;
  std::set<std::int32_t> steps;
  // The steps of the first and the last pair met, not the smallest and largest; the two differ in
  // a file whose steps go back.
  std::int32_t first = 0, last = 0;
  std::int64_t pairs = 0, bytes = 0;
};

struct CountedFile {
  std::vector<std::string> order;  // names in first-seen order
  // The map sorts its names, so it cannot tell which came first; the vector above holds that
  // sequence and serves as the keys for reading the map.
  std::map<std::string, Counted> names;
  std::set<std::int32_t> steps;
  std::int64_t pairs = 0;
};

// Works in two passes, because the size of a pair is known only once the offset of the next one
// has been read: first all label lines are parsed, then they are counted by name. The last pair
// has no successor and ends at file_size.
CountedFile count_labels(const std::string& labels_text, std::int64_t file_size) {
  struct Line {
    std::string kind, name;
    std::int64_t offset;
    std::int32_t step, level, dim1, dim2, npack;
  };
  std::vector<Line> lines;
  std::istringstream in(labels_text);
  std::string text;
  while (std::getline(in, text)) {
    // Passes over the heading "# file f" and any other line that does not start with the word
    // pair.
    if (text.rfind("pair", 0) != 0) continue;
    std::istringstream fields(text);
    std::string word, at;
    std::int64_t number = 0;
    std::int32_t aux = 0;
    Line l{};
    // Extraction splits at blanks, so the order here must be that of the printed columns. In "pair
    // 2 @ 104 GRID 2 T 1 3 1 0 1" the "@" goes to at, 104 to the offset, and the last three
    // numbers are dim2, aux and npack. A kind or name that was blank or held a blank would shift
    // all fields after it.
    fields >> word >> number >> at >> l.offset >> l.kind >> l.step >> l.name >> l.level >> l.dim1 >>
        l.dim2 >> aux >> l.npack;
    lines.push_back(l);
  }
  CountedFile f;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const std::int64_t end = i + 1 < lines.size() ? lines[i + 1].offset : file_size;
    // try_emplace leaves an entry that is already there alone, and added is true just for the
    // first pair of a name.
    auto [it, added] = f.names.try_emplace(l.name);
    Counted& c = it->second;
    if (added) {
      f.order.push_back(l.name);
      // The ranges start from the first pair's own sizes. Left at their initial 0, the lows would
      // stay 0 under std::min for sizes above zero.
      c.dim1_low = c.dim1_high = l.dim1;
      c.dim2_low = c.dim2_high = l.dim2;
      c.first = l.step;
    }
    if (std::find(c.kinds.begin(), c.kinds.end(), l.kind) == c.kinds.end()) c.kinds.push_back(l.kind);
    c.dim1_low = std::min(c.dim1_low, l.dim1);
    c.dim1_high = std::max(c.dim1_high, l.dim1);
    c.dim2_low = std::min(c.dim2_low, l.dim2);
    c.dim2_high = std::max(c.dim2_high, l.dim2);
    c.npack.insert(l.npack);
    c.levels.insert(l.level);
    c.steps.insert(l.step);
    c.last = l.step;
    ++c.pairs;
    // The distance from label to label takes in both records with their length fields: a 3x1 pair
    // of density 1 is 72 bytes of label record and 32 of data record, 104 in all.
    c.bytes += end - l.offset;
    f.steps.insert(l.step);
    ++f.pairs;
  }
  return f;
}

// Takes the expected values from the --labels output instead of writing them out, so the summary
// is held to another path through the same program. A change to generated_file needs no new
// numbers here, unless it alters the sequence of names asserted below.
TEST_F(ToolRun, SummaryAgreesWithTheLabelsOfTheFile) {
  const std::string bytes = generated_file();
  write_file(dir / "f", bytes);
  const test::Run labels = dump({"--labels", "f"});
  ASSERT_EQ(labels.status, 0) << labels.err;
  const CountedFile want = count_labels(labels.out, static_cast<std::int64_t>(bytes.size()));
  // Guards the counting itself: had the label lines been parsed wrongly, or not at all, the
  // comparisons below could agree on nothing. The sequence is not alphabetical, so a summary that
  // sorted its names would fail.
  ASSERT_EQ(want.order, (std::vector<std::string>{"T", "PS", "U", "NOTE"}));

  const test::Run run = dump({"--summary", "--json", "f"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const json doc = json::parse(run.out);
  ASSERT_EQ(doc["files"].size(), 1u);
  const json& file = doc["files"][0];
  EXPECT_EQ(file["file"], "f");
  // Must be an ASSERT, since the loop indexes file["names"] up to want.order.size(), and reading
  // past the end of a const json array is undefined.
  ASSERT_EQ(file["names"].size(), want.order.size());
  for (std::size_t i = 0; i < want.order.size(); ++i) {
    const json& got = file["names"][i];
    const Counted& c = want.names.at(want.order[i]);
    SCOPED_TRACE(want.order[i]);
    EXPECT_EQ(got["name"], want.order[i]);
    EXPECT_EQ(got["kinds"].get<std::vector<std::string>>(), c.kinds);
    EXPECT_EQ(got["more_kinds"], false);
    EXPECT_EQ(got["dim1"], json({{"lowest", c.dim1_low}, {"highest", c.dim1_high}}));
    EXPECT_EQ(got["dim2"], json({{"lowest", c.dim2_low}, {"highest", c.dim2_high}}));
    // Read into a set, so the values are compared without regard to their order or to repeats in
    // the JSON array.
    EXPECT_EQ(got["npack"].get<std::set<std::int32_t>>(), c.npack);
    EXPECT_EQ(got["levels"]["count"], c.levels.size());
    EXPECT_EQ(got["levels"]["lowest"], *c.levels.begin());
    EXPECT_EQ(got["levels"]["highest"], *c.levels.rbegin());
    EXPECT_EQ(got["steps"]["count"], c.steps.size());
    EXPECT_EQ(got["steps"]["first"], c.first);
    EXPECT_EQ(got["steps"]["last"], c.last);
    EXPECT_EQ(got["pairs"], c.pairs);
    EXPECT_EQ(got["bytes"], c.bytes);
  }
  EXPECT_EQ(file["totals"]["names"], want.order.size());
  EXPECT_EQ(file["totals"]["pairs"], want.pairs);
  EXPECT_EQ(file["totals"]["bytes"], bytes.size());
  // The ends of the sorted set stand for first and last here, which holds because the steps of
  // this file never go back: 6 steps, from 1 to 6.
  EXPECT_EQ(file["totals"]["steps"], json({{"count", want.steps.size()},
                                           {"first", *want.steps.begin()},
                                           {"last", *want.steps.rbegin()}}));
  EXPECT_EQ(file["byte_order"], "little");
  EXPECT_EQ(file["merge_order"], true);
  EXPECT_EQ(file["order_problem"], nullptr);
  EXPECT_EQ(file["damage"], nullptr);
  EXPECT_EQ(file["error"], nullptr);

  // Files in the other byte order give the same summary, but for the order.
  const test::Run be_gen = gen({"-o", "be"}, dump({"f"}).out, {{"ZANT_ENDIAN", "big:3"}});
  ASSERT_EQ(be_gen.status, 0) << be_gen.err;
  const test::Run be = dump({"--summary", "--json", "be"}, {{"ZANT_ENDIAN", "big:1"}});
  ASSERT_EQ(be.status, 0) << be.err;
  // A copy that can be changed: the two members that must differ are set to those of the first
  // file, and then the whole objects are compared, so any other difference shows.
  json be_file = json::parse(be.out)["files"][0];
  EXPECT_EQ(be_file["byte_order"], "big");
  be_file["byte_order"] = "little";
  be_file["file"] = "f";
  EXPECT_EQ(be_file, file);
}

TEST_F(ToolRun, SummaryTextNamesInFirstSeenOrderThenTheTotals) {
  // U's pairs take 176, 176 and 192 bytes, 544 together, and T's two take 200, which makes the 744
  // of the total line. T's kinds are shown as met, SPEC before CHAR, but its densities in rising
  // order, 0 before 4.
  std::string bytes = pair({"GRID", 6, "U", 2, 4, 3, 0, 1}) + pair({"GRID", 6, "U", 5, 4, 3, 0, 1}) +
                      pair({"SPEC", 6, "T", 1, 2, 1, 0, 4}) + pair({"GRID", 7, "U", 2, 8, 3, 0, 2}) +
                      pair({"CHAR", 7, "T", 1, 1, 1, 0, 0});
  write_file(dir / "f", bytes);
  // Steps going back: out of merge order at pair 6.
  write_file(dir / "g", bytes + pair({"GRID", 5, "U", 2, 4, 3, 0, 1}));
  const std::string heading =
      "name  kind              dims  npack    levels     lowest    highest    steps      first       "
      "last      pairs          bytes\n";
  const std::string f_text =
      "# file f\n" + heading +
      "U     GRID            4..8x3  1,2           2          2          5        2          6          "
      "7          3            544\n"
      "T     SPEC,CHAR       1..2x1  0,4           1          1          1        2          6          "
      "7          2            200\n"
      "total 2 names                                                              2          6          "
      "7          5            744\n"
      "byte order: little-endian\n"
      "merge order: yes\n";
  const test::Run run = dump({"--summary", "f"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, f_text);

  // Disorder is noted, and fails the run only with --check, as --check
  // reports it; the summary still covers every pair (U's steps 6, 7 and 5
  // count as three).
  for (const bool check : {false, true}) {
    const test::Run g = check ? dump({"--summary", "--check", "g"}) : dump({"--summary", "g"});
    EXPECT_EQ(g.status, check ? 1 : 0);
    EXPECT_EQ(g.err, check ? "twine-dump: g: pair 6 at byte 744: step 5 after step 7\n" : "");
    // The added pair is another 176 bytes: U goes from 544 to 720 and the total from 744 to 920.
    // The last step is shown as 5, that of the last pair, though 7 is the highest.
    EXPECT_NE(g.out.find("\nU     GRID            4..8x3  1,2           2          2          5        3"
                         "          6          5          4            720\n"),
              std::string::npos)
        << g.out;
    EXPECT_NE(g.out.find("\ntotal 2 names                                                              3"
                         "          6          5          6            920\n"),
              std::string::npos)
        << g.out;
    EXPECT_TRUE(g.out.ends_with("merge order: no, pair 6 at byte 744: step 5 after step 7\n")) << g.out;
  }

  // With --labels, the label lines come first.
  const test::Run both = dump({"--labels", "--summary", "f"});
  EXPECT_EQ(both.status, 0);
  // The heading is cut from the expected summary because the label lines already begin with it,
  // and it is printed once.
  EXPECT_EQ(both.out, dump({"--labels", "f"}).out + f_text.substr(std::string("# file f\n").size()));
}

// Damage ends the summary where it ends the dump: the same report on
// standard error, the same status; the summary covers the pairs before it.
TEST_F(ToolRun, SummaryReportsDamageAsTheDumpDoes) {
  const Label good{"GRID", 1, "T", 1, 3, 1, 0, 1};  // 6 data words, 104 bytes in all
  const Label large{"GRID", 2, "T", 1, 200, 200, 0, 1};  // 80000 data words
  const std::string large_pair = pair(large);
  const std::string large_data = data_record(large);
  // The trailing length is one word short of the true 320000 bytes, while the leading one and the
  // data are intact, so the damage can be found only by looking at the end of the record.
  const std::string bad_trail = large_data.substr(0, large_data.size() - 4) + le(319996);
  const std::string small_data = data_record(good);
  struct Case {
    // Several cases put a whole pair after the damage. It must not be counted: the total stays at
    // 1 pair, as reading ends at the damage and does not pick up again behind it.
    std::string damage;  // bytes after the good pair
    std::string what;
  } cases[] = {
      {large_pair.substr(0, 200000),
       "the file ends inside the data record, or the record cannot be read"},
      {label_record(large) + bad_trail + pair(good),
       "data record of 80000 words whose trailing length field says 319996 bytes"},
      {label_record(good) + small_data.substr(0, small_data.size() - 4) + le(20) + pair(good),
       "data record of 6 words whose trailing length field says 20 bytes"},
      {label_record(large) + record_words(std::vector<std::int32_t>(70000, 5)) + pair(good),
       "data record of 70000 words where 80000 words belong"},
      {label_record(large), "the file ends after the label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "f", pair(good) + c.damage);
    const std::string report = "twine-dump: f: pair 2 at byte 104: " + c.what +
                               "; twine-dump f | twine-gen -o NEW keeps the pairs before it\n";
    // The first list is written with its type so that the type of the whole range can be deduced;
    // bare inner braces alone would not compile.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"f"}, {"--labels", "f"}, {"--summary", "f"}}) {
      const test::Run run = dump(args);
      EXPECT_EQ(run.status, 3) << args[0];
      EXPECT_EQ(run.err, report) << args[0];
    }
    const test::Run run = dump({"--summary", "f"});
    EXPECT_NE(run.out.find("\nT     GRID"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("          1            104\n"), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with("damaged: pair 2 at byte 104: " + c.what + "\n")) << run.out;
    const test::Run js = dump({"--summary", "--json", "f"});
    EXPECT_EQ(js.status, 3);
    EXPECT_EQ(js.err, report);
    EXPECT_EQ(schema_problems(js.out), "");
    const json file = json::parse(js.out)["files"][0];
    EXPECT_EQ(file["damage"]["pair"], 2);
    EXPECT_EQ(file["damage"]["byte"], 104);
    EXPECT_EQ(file["damage"]["what"], c.what);
    // Null stands for not known: the one good pair is in order, but what follows the damage was
    // not seen.
    EXPECT_EQ(file["merge_order"], nullptr);
    EXPECT_EQ(file["totals"]["pairs"], 1);
  }
}

// Standard input from a pipe cannot seek: the data records are read and
// dropped there, and the summary is that of the file.
TEST_F(ToolRun, SummaryOfAPipeIsThatOfTheFile) {
  const Label large{"GRID", 1, "T", 1, 500, 600, 0, 1};  // 2.4 MB of data
  // Two pairs of 88 bytes and two of 2400080 make 4800336 bytes.
  const std::string bytes = pair({"GRID", 1, "T", 0, 1, 1, 0, 1}) + pair(large) + pair(large) +
                            pair({"GRID", 2, "T", 0, 1, 1, 0, 1});
  write_file(dir / "f", bytes);
  const test::Run file = dump({"--summary", "f"});
  EXPECT_EQ(file.status, 0) << file.err;
  // The eight blanks and the seven digits of the size fill a column of 15. A file with a size of
  // more or fewer digits needs another number of blanks here.
  EXPECT_NE(file.out.find("          4        " + std::to_string(bytes.size()) + "\n"),
            std::string::npos)
      << file.out;
  const test::Run piped = run_program(
      "/bin/sh", {"-c", "cat f | " + shell_command(TWINE_DUMP_EXE) + " --summary -"}, dir.path());
  EXPECT_EQ(piped.status, 0) << piped.err;
  // The heading names the input as it was given, "-" for standard input, so it is replaced before
  // the rest is compared.
  EXPECT_EQ(piped.out, "# file -\n" + file.out.substr(std::string("# file f\n").size()));
}

TEST_F(ToolRun, SummaryOfSeveralFilesAsOneJsonDocument) {
  write_file(dir / "empty", "");
  write_file(dir / "one", pair({"GRID", 3, "T", 1, 1, 1, 0, 1}));
  // The missing file stands between two good ones, to show that it neither ends the run nor loses
  // its place in the document. Its status, 29, becomes that of the whole run.
  const test::Run run = dump({"--summary", "--json", "empty", "missing", "one"});
  EXPECT_EQ(run.status, 29);
  EXPECT_EQ(run.err, "twine-dump: missing: cannot open it: No such file or directory; check the "
                     "name\n");
  EXPECT_EQ(schema_problems(run.out), "");
  const json document = json::parse(run.out);
  EXPECT_EQ(document["format_version"], 1);
  EXPECT_EQ(document["program"], "twine-dump");
  EXPECT_EQ(document["exit_status"], 29);
  const json files = document["files"];
  ASSERT_EQ(files.size(), 3u);
  // Lists of pairs that each start with a string become a JSON object, not an array.
  const json no_steps = {{"count", 0}, {"first", nullptr}, {"last", nullptr}};
  EXPECT_EQ(files[0]["file"], "empty");
  EXPECT_EQ(files[0]["names"], json::array());
  EXPECT_EQ(files[0]["totals"], json({{"names", 0}, {"steps", no_steps}, {"pairs", 0}, {"bytes", 0}}));
  // A file without pairs has none out of place, so it counts as in merge order, unlike the missing
  // file below, whose order is null.
  EXPECT_EQ(files[0]["merge_order"], true);
  EXPECT_EQ(files[0]["error"], nullptr);
  EXPECT_EQ(files[1]["file"], "missing");
  EXPECT_EQ(files[1]["error"]["status"], 29);
  EXPECT_EQ(files[1]["error"]["message"],
            "missing: cannot open it: No such file or directory; check the name");
  // Nothing is known of a file that could not be read.
  EXPECT_EQ(files[1]["byte_order"], nullptr);
  EXPECT_EQ(files[1]["merge_order"], nullptr);
  EXPECT_EQ(files[2]["byte_order"], "little");
  EXPECT_EQ(files[2]["names"][0]["name"], "T");
  EXPECT_EQ(files[2]["totals"]["pairs"], 1);

  // The text of an empty file: no name, no steps.
  const test::Run text = dump({"--summary", "empty"});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("\ntotal 0 names "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("0          -          -          0              0\n"), std::string::npos)
      << text.out;
}

// Step 0 is a step like any other: the first of a file, or its only one.
// Each row: the file's pairs, then steps, first and last of the name T and
// of the totals.
TEST_F(ToolRun, SummaryStepsCountAStepOfZero) {
  struct Steps {
    std::int64_t count;
    std::int32_t first, last;
  };
  const struct {
    const char* what;
    std::vector<Label> labels;
    Steps t, total;
  } cases[] = {
      {"the first step 0",
       {{"GRID", 0, "T", 1, 1, 1, 0, 1}, {"GRID", 0, "U", 1, 1, 1, 0, 1},
        {"GRID", 4, "T", 1, 1, 1, 0, 1}, {"GRID", 9, "U", 1, 1, 1, 0, 1}},
       {2, 0, 4}, {3, 0, 9}},
      {"the only step 0",
       {{"GRID", 0, "T", 1, 1, 1, 0, 1}, {"GRID", 0, "T", 2, 1, 1, 0, 1},
        {"GRID", 0, "U", 1, 1, 1, 0, 1}},
       {1, 0, 0}, {1, 0, 0}},
      {"step 0 between others",
       {{"GRID", -2, "T", 1, 1, 1, 0, 1}, {"GRID", 0, "T", 1, 1, 1, 0, 1},
        {"GRID", 0, "U", 1, 1, 1, 0, 1}, {"GRID", 3, "T", 1, 1, 1, 0, 1}},
       {3, -2, 3}, {3, -2, 3}},
  };
  // The steps, first and last columns of the text line that starts so.
  const auto text_steps = [](const std::string& out, const std::string& start) {
    // The newline in front ties the match to the start of a line; the heading "# file f" comes
    // first, so the lines sought do have one before them. Callers end the start with a blank, so
    // that "T " does not match a longer name.
    const std::size_t at = out.find("\n" + start);
    if (at == std::string::npos) return std::string("(no line)");
    std::istringstream line(out.substr(at + 1, out.find('\n', at + 1) - at - 1));
    std::vector<std::string> words;
    // The words are counted from the end because the lines begin differently: a name's line has
    // kind, dims and levels where the total has just "total 2 names". For the first case the total
    // splits into 8 words, and those at 3, 4 and 5 are "3 0 9".
    for (std::string w; line >> w;) words.push_back(w);
    // ... steps first last pairs bytes
    return words.size() < 5 ? std::string("(short line)")
                            : words[words.size() - 5] + " " + words[words.size() - 4] + " " +
                                  words[words.size() - 3];
  };
  const auto shown = [](const Steps& s) {
    return std::to_string(s.count) + " " + std::to_string(s.first) + " " + std::to_string(s.last);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes;
    for (const Label& l : c.labels) bytes += pair(l);
    write_file(dir / "f", bytes);
    const test::Run text = dump({"--summary", "f"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text_steps(text.out, "T "), shown(c.t)) << text.out;
    EXPECT_EQ(text_steps(text.out, "total "), shown(c.total)) << text.out;

    const test::Run js = dump({"--summary", "--json", "f"});
    ASSERT_EQ(js.status, 0) << js.err;
    const json file = json::parse(js.out)["files"][0];
    // T is the first pair in each case, so it is names[0].
    EXPECT_EQ(file["names"][0]["steps"], json({{"count", c.t.count}, {"first", c.t.first},
                                               {"last", c.t.last}}));
    EXPECT_EQ(file["totals"]["steps"], json({{"count", c.total.count}, {"first", c.total.first},
                                             {"last", c.total.last}}));
  }
}

TEST_F(ToolRun, JsonGoesWithSummaryAlone) {
  // The file exists and can be read, so the failures below come from the options alone.
  write_file(dir / "f", "");
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--json", "f"}, "--json goes with --summary"},
           {{"--summary", "--json", "--labels", "f"}, "--json and --labels do not go together"}}) {
    const test::Run run = dump(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "twine-dump: " + message + " (try --help)\n");
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace twine::test
