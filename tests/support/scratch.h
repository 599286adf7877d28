// Test support: scratch folders, file bytes, packed-record fixtures, and
// running the built twine program as a user would.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace twine::test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Changes the current folder for the life of the object.
class ChangeDir {
 public:
  explicit ChangeDir(const std::string& to);
  ~ChangeDir();

 private:
  std::string from_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
bool file_exists(const std::string& path);

// One framed record (4-byte little-endian length, data, length).
std::string record(std::string_view data);
std::string record_words(const std::vector<std::int32_t>& words);

// A label as the test writes it: text fields up to four characters.
struct Label {
  std::string kind = "GRID";
  std::int32_t step = 0;
  std::string name = "TEMP";
  std::int32_t level = 0;
  std::int32_t dim1 = 1;
  std::int32_t dim2 = 1;
  std::int32_t aux = 0;
  std::int32_t npack = 1;
};

// The 64-byte label record of the file form, framed.
std::string label_record(const Label& label);

// The data words of a pair as the length rule wants them for this label on
// this host (numbered 1, 2, 3, ... unless given), framed.
std::string data_record(const Label& label);
std::int32_t data_words(const Label& label);

// A label record followed by its data record.
std::string pair(const Label& label);

// The label in its in-memory form (eight words).
std::vector<std::int32_t> memory_label(const Label& label);

// A finished run of the program.
struct Run {
  int status = -1;        // exit status, or 128 + signal
  std::string out;        // standard output
  std::string err;        // standard error
};

// Who runs a program: the test's own user, or the unprivileged user 65534
// (only when the suite runs as root; otherwise the test's own user, for
// whom file modes already count).
enum class As { self, nobody };

// True when the suite runs as root, so that file modes alone do not stop it.
bool running_as_root();

// Lets every user into a folder (read, write, search), so that a program run
// as nobody can use a scratch folder.
void open_to_everyone(const std::string& path);

// The words that start a built program under test: its path, after the
// words of the variable TWINE_RUN_PREFIX when that is set (a memory
// checker, say).
std::vector<std::string> checked_command(const std::string& exe);

// The words that start the built twine (see checked_command).
std::vector<std::string> twine_command();

// The words of checked_command(exe) as a shell script starts the program:
// put unquoted where the program's name goes ($CHAIN -o out a b).
std::string shell_command(const std::string& exe);

// Runs the program `exe` with `args` in folder `cwd`, with extra environment
// variables set (an empty value unsets the variable) and `input` on its
// standard input.
Run run_program(const std::string& exe, const std::vector<std::string>& args,
                const std::string& cwd, const std::map<std::string, std::string>& env = {},
                const std::string& input = "");

// Runs the built program `exe` under test, through checked_command, with
// `args` in folder `cwd`, extra environment variables set and `input` on its
// standard input, as the given user.
Run run_checked(const std::string& exe, const std::vector<std::string>& args,
                const std::string& cwd, const std::map<std::string, std::string>& env = {},
                As as = As::self, const std::string& input = "");

// Runs the built twine with `args` in folder `cwd`, with extra environment
// variables set (an empty value unsets the variable).
Run run_twine(const std::vector<std::string>& args, const std::string& cwd,
              const std::map<std::string, std::string>& env = {}, As as = As::self);

// The environment under which a program's `calls` (comma-separated: read,
// readv, write, writev, close, ftruncate, fsync) fail with `error` on the file
// whose path ends with `suffix`, once `after` such calls went through. The
// fault library is preloaded; a sanitizer runtime is told not to mind.
std::map<std::string, std::string> fault_env(const std::string& calls, const std::string& suffix,
                                             int error, int after = 0);

// Runs a bash script in `cwd`; $TWINE in it expands to twine_command().
Run run_shell(const std::string& script, const std::string& cwd,
              const std::map<std::string, std::string>& env = {});

}  // namespace twine::test
