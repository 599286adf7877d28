// The internals of a merge in passes: the temporary files of a pass, and
// the pass loop that is also the listener of every pass. chain_passes.cpp
// runs the passes; pass_events.cpp replays the events of an earlier pass,
// kept in the log beside its temporary file, as one pass would have heard
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "merge/chain.h"
#include "merge/input.h"
#include "tools/chain/chain_args.h"
#include "tools/chain/chain_files.h"
#include "tools/chain/chain_listener.h"
#include "tools/chain/pass_files.h"
#include "tools/chain/pass_log.h"
#include "tools/chain/record_buffers.h"
#include "tools/common/commit/replaced_file.h"
#include "tools/common/report/exit_status.h"
#include "tools/common/report/tool_output.h"
#include "unitio/sysio.h"

namespace twine::passes {

inline constexpr std::string_view kProgram = "twine-chain";

// The units of the temporary files. Each temporary file is written and
// then read through the same unit, so that any byte order ZANT_ENDIAN
// gives that unit applies to both: pass 1 writes on the first, pass 2
// reads there and writes on the second, pass 3 reads there, and so on.
inline constexpr std::int32_t kTempUnits[2] = {7, 8};

// The input number (from 1) an original input's unit stands for.
inline std::int32_t origin_of_unit(std::int32_t unit) {
  return unit - chain_input_unit(0) + 1;
}

// Ends a run that cannot go on, after a message naming the cause; the new
// output and the temporary files are removed as the process ends.
[[noreturn]] void fail(std::string_view message, int status);

// A temporary file of a pass and its log, written and read through one
// unit.
struct Temporary {
  ReplacedFile data;
  ReplacedFile log;
  std::int32_t unit = 0;

  // Made beside `destination` (empty: in $TMPDIR); a run that cannot make
  // them ends here.
  void create(const std::string& destination);
};

// One merge in passes: the pass loop and the listener of every pass. It
// hears every read: the pairs of a temporary file are matched with their
// log one by one, and the counts of every input read are kept as it goes.
class Passes final : public ChainListener {
 public:
  Passes(const ChainArgs& a, const std::vector<PassGroup>& groups, RecordBuffers& buffers,
         ChainToolListener& listen,
         std::vector<Input>& counts)
;

  void run();

  void read(const Input& in, ReadNext what) override;
  void dropped(const Input& in) override;

 private:
  void pass(std::size_t first, std::size_t end, bool final_pass);
  void bind_pass(std::size_t first, std::size_t end, std::vector<std::int32_t>& units);
  void temp_read(ReadNext what);
  void deliver(const PassEventHead& head, std::int32_t* words, const std::string& text);
  void drop_delivered(std::int32_t origin, const Input& pair);
  void log_read(const Input& in, PassEvent kind);
  Input stand_in(std::int32_t origin, std::int32_t* words) const;
  Temporary& written() { return temps_[writing_]; }
  Temporary& read_from() { return temps_[1 - writing_]; }

  static void keep_warning(std::string_view line, void* self) {
    static_cast<Passes*>(self)->warnings_.append(line).append("\n");
  }

  const ChainArgs& a_;
  const std::vector<PassGroup>& groups_;
  RecordBuffers& buffers_;
  ChainToolListener& tool_;
  std::string destination_;

  // Counts of each original input: pairs read and skipped (as its reads
  // went), pairs that reached the output, pairs dropped (as the listener
  // heard of them).
  std::vector<Input>& counts_;

  // The pass under way.
  bool final_ = false;
  std::vector<Input> inputs_;
  const Input* temp_input_ = nullptr;  // the temporary file read, from pass 2 on
  std::int32_t temp_origin_ = 0;       // the input its current pair came from
  Temporary temps_[2];
  int writing_ = 1;                    // the temporary this pass writes; the other is read
  PassLogWriter log_out_;
  PassLogReader log_in_;
  std::string warnings_;               // the reader's warning lines of the read under way
  std::vector<std::int32_t> units_;    // the units of the pass before, by place

  // An event read back from a log.
  PassEventHead head_;
  // Its words: room for any pair, in pages that take memory only as far
  // as the largest pair replayed fills them.
  struct ReplayBuffer {
    explicit ReplayBuffer(std::int32_t words) {
      if (!pages.allocate(static_cast<std::size_t>(words) * sizeof(std::int32_t))) {
        fail("not enough memory for the buffer of a merge in passes; allow the run more memory",
             kExitNoMemory);
      }
    }
    std::int32_t* data() const { return reinterpret_cast<std::int32_t*>(pages.data()); }
    PageBuffer pages;
  } replay_;
  std::string replay_text_;
};

}  // namespace twine::passes
