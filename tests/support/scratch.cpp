#include "support/scratch.h"

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "records/label.h"
#include "records/words.h"

namespace twine::test {

ScratchDir::ScratchDir() {
  // mkdtemp writes the folder's real name over the X's in place, so path_ is taken from the string
  // only after the call.
  std::string pattern = std::filesystem::temp_directory_path().string() + "/twine-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Make read-only files and folders removable again.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
    // The iterator hands out a folder before it descends into it, so a folder closed by a test is
    // opened here in time for its own entries to be listed.
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

// from_ is recorded before the body moves. If the move throws, the destructor does not run, and
// the process is still in its old folder.
ChangeDir::ChangeDir(const std::string& to) : from_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(to);
}

ChangeDir::~ChangeDir() { std::filesystem::current_path(from_); }

// A file that cannot be opened reads as an empty string, just as an empty file does; file_exists
// tells the two apart.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

namespace {

// Appends the four bytes in host order: on a little-endian host 16 is written as 10 00 00 00
// (hex).
void put_word(std::string& s, std::int32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  s.append(b, 4);
}

// A text field as the file holds it: the characters as a big-endian
// integer, which on this little-endian host lie reversed in memory.
std::int32_t file_text_word(std::string_view text) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // "GRID" gives 0x47524944, which put_word lays down as the bytes "DIRG"; the short text "T" is
    // filled with blanks to 0x54202020. Characters after the fourth are dropped.
    v = (v << 8) | static_cast<unsigned char>(i < text.size() ? text[i] : ' ');
  }
  return static_cast<std::int32_t>(v);
}

// Unlike file_text_word, keeps the characters in reading order in memory, so on a little-endian
// host "GRID" is the number 0x44495247. Short text is filled with blanks, long text cut at four.
std::int32_t memory_text_word(std::string_view text) {
  char b[4] = {' ', ' ', ' ', ' '};
  for (std::size_t i = 0; i < 4 && i < text.size(); ++i) b[i] = text[i];
  std::int32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

}  // namespace

// Both length fields count the data bytes only: the 16 words of a label are framed by two 64s and
// take 72 bytes in the file.
std::string record(std::string_view data) {
  std::string s;
  put_word(s, static_cast<std::int32_t>(data.size()));
  s.append(data);
  put_word(s, static_cast<std::int32_t>(data.size()));
  return s;
}

std::string record_words(const std::vector<std::int32_t>& words) {
  std::string data;
  for (std::int32_t w : words) put_word(data, w);
  return record(data);
}

// Eight fields of two words each, in the same order as memory_label. Text is its four characters
// and then four blanks; a number is a zero word and then its value, without sign extension, so
// level -1 is written as 0 and 0xffffffff.
std::string label_record(const Label& l) {
  constexpr std::int32_t blanks = 0x20202020;
  return record_words({file_text_word(l.kind), blanks, 0, l.step, file_text_word(l.name), blanks,
                       0, l.level, 0, l.dim1, 0, l.dim2, 0, l.aux, 0, l.npack});
}

std::vector<std::int32_t> memory_label(const Label& l) {
  return {memory_text_word(l.kind), l.step, memory_text_word(l.name), l.level,
          l.dim1, l.dim2, l.aux, l.npack};
}

std::int32_t data_words(const Label& l) {
  // Has to come before length_rule and the subtraction at the end, since both use machtyp.
  nc4to8("    ");  // fills machtyp
  const std::vector<std::int32_t> ibuf = memory_label(l);
  std::int32_t len = 0, nwds = 0, npack = 0;
  if (!length_rule(ibuf.data(), machtyp, len, nwds, npack)) {
    throw std::runtime_error("test label has a bad packing density");
  }
  // The rule's length includes 8 * machtyp.machine words that are not data, so they are taken off
  // here.
  return len - 8 * machtyp.machine;
}

std::string data_record(const Label& l) {
  std::vector<std::int32_t> words;
  const std::int32_t n = data_words(l);
  // Numbers the words from step * 1000 + level * 10 + 1, so that records of different pairs can be
  // told apart: step 12, level 2 gives 12021, 12022 and so on, and the default label gives 1, 2,
  // 3. The sum is unsigned because a large step may wrap, which signed arithmetic must not do.
  for (std::int32_t i = 0; i < n; ++i) words.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(l.step) * 1000u +
                                               static_cast<std::uint32_t>(l.level) * 10u +
                                               static_cast<std::uint32_t>(i) + 1u));
  return record_words(words);
}

std::string pair(const Label& l) { return label_record(l) + data_record(l); }

bool running_as_root() { return ::geteuid() == 0; }

void open_to_everyone(const std::string& path) {
  std::filesystem::permissions(path, std::filesystem::perms::all);
}

std::vector<std::string> checked_command(const std::string& exe) {
  std::vector<std::string> words;
  // The prefix is split at white space and quotes mean nothing, so "tool -q" gives two words and a
  // path with a blank in it cannot be given. An empty prefix adds no words.
  if (const char* prefix = std::getenv("TWINE_RUN_PREFIX")) {
    std::istringstream in(prefix);
    for (std::string w; in >> w;) words.push_back(w);
  }
  words.push_back(exe);
  return words;
}

std::vector<std::string> twine_command() { return checked_command(TWINE_EXE); }

std::string shell_command(const std::string& exe) {
  std::string command;
  for (const std::string& w : checked_command(exe)) command += (command.empty() ? "" : " ") + w;
  return command;
}

namespace {

// A copy of a built program that every user may run: the build folder may
// lie where the unprivileged user cannot reach. Made once per program and
// process (see shared_copy).
class SharedProgram {
 public:
  explicit SharedProgram(const std::string& exe)
      : dir_("/tmp/twine-exe-XXXXXX"), name_(std::filesystem::path(exe).filename().string()) {
    // path() is built from dir_, so it is right only once mkdtemp has filled in the name.
    if (::mkdtemp(dir_.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    std::filesystem::copy_file(exe, path());
    // mkdtemp makes a folder only its owner can enter. Search permission without read lets other
    // users run the program by its full path but not list the folder.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_exec);
    std::filesystem::permissions(path(), std::filesystem::perms::owner_all |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
  }
  ~SharedProgram() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path() const { return dir_ + "/" + name_; }

 private:
  std::string dir_;
  std::string name_;
};

// The shared copy of the built program `exe`.
std::string shared_copy(const std::string& exe) {
  // Lives until the process exits normally, when the destructors remove the copied programs. The
  // pointers keep each SharedProgram from being copied, as a copy's destructor would delete the
  // folder under the other.
  static std::map<std::string, std::unique_ptr<SharedProgram>> copies;
  // The first request for a program inserts a null pointer. Should the copying throw, the null
  // stays and the next call tries again.
  auto& copy = copies[exe];
  if (!copy) copy = std::make_unique<SharedProgram>(exe);
  return copy->path();
}

// Runs the program `file` (searched in PATH) with the argument vector
// `words` (words[0] is the name the program sees); see run_program.
Run run_words(const std::string& file, const std::vector<std::string>& words,
              const std::string& cwd, const std::map<std::string, std::string>& env,
              const std::string& input, As as) {
  // Standard input comes from a file, so a large input can never block the
  // child while its output waits to be read.
  std::string input_path = std::filesystem::temp_directory_path().string() + "/twine-input-XXXXXX";
  const int input_fd = ::mkstemp(input_path.data());
  if (input_fd < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(input_path.c_str());
  if (::write(input_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
      ::lseek(input_fd, 0, SEEK_SET) != 0) {
    throw std::runtime_error("cannot write the standard input file");
  }
  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(input_fd, 0);
    ::close(input_fd);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // Descriptors 0 to 2 only: one that the test runner left open would
    // take a place under the program's open-file limit.
    ::close_range(3, ~0U, 0);
    // Every signal at its default action and none blocked, whatever the
    // test runner inherited: a shell that starts it in the background
    // without job control has it ignore SIGINT and SIGQUIT, and a program
    // keeps a signal ignored that it was given ignored.
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (as == As::nobody && running_as_root()) {
      constexpr uid_t kNobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
          ::setresuid(kNobody, kNobody, kNobody) != 0) {
        ::_exit(126);
      }
    }
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    for (const auto& [name, value] : env) {
      if (value.empty()) ::unsetenv(name.c_str());
      else ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::string> copies(words);
    std::vector<char*> argv;
    for (auto& w : copies) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execvp(file.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(input_fd);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  Run run;
  // Drain both pipes together, so a full one never blocks the child.
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return run;
}

}  // namespace

// Starts exe directly, without the words of TWINE_RUN_PREFIX and without changing user.
Run run_program(const std::string& exe, const std::vector<std::string>& args,
                const std::string& cwd, const std::map<std::string, std::string>& env,
                const std::string& input) {
  std::vector<std::string> words = {exe};
  words.insert(words.end(), args.begin(), args.end());
  return run_words(exe, words, cwd, env, input, As::self);
}

Run run_checked(const std::string& exe, const std::vector<std::string>& args,
                const std::string& cwd, const std::map<std::string, std::string>& env, As as,
                const std::string& input) {
  std::vector<std::string> words = checked_command(exe);
  words.insert(words.end(), args.begin(), args.end());
  std::string file = words[0];
  if (as == As::nobody && running_as_root() && words.size() == args.size() + 1) {
    // The copy runs under the built program's name, so listings read the same.
    file = shared_copy(exe);
  }
  return run_words(file, words, cwd, env, input, as);
}

Run run_twine(const std::vector<std::string>& args, const std::string& cwd,
              const std::map<std::string, std::string>& env, As as) {
  return run_checked(TWINE_EXE, args, cwd, env, as);
}

std::map<std::string, std::string> fault_env(const std::string& calls, const std::string& suffix,
                                             int error, int after) {
  std::string preload = TWINE_FAULT_SHIM;
  // A library already preloaded is kept, but after the fault library, whose read, write and the
  // rest must be found first.
  if (const char* old = std::getenv("LD_PRELOAD"); old != nullptr && *old != '\0') {
    preload += std::string(":") + old;
  }
  // A sanitizer runtime linked dynamically insists on coming first among
  // the loaded libraries; the preloaded one comes before it.
  std::string asan = "verify_asan_link_order=0";
  if (const char* old = std::getenv("ASAN_OPTIONS"); old != nullptr && *old != '\0') {
    asan = std::string(old) + ":" + asan;
  }
  // These are the names the fault library reads. run_words unsets a variable with an empty value,
  // so an empty suffix leaves the library's default, which fits any path, and empty calls make
  // nothing fail.
  return {{"LD_PRELOAD", preload},
          {"ASAN_OPTIONS", asan},
          {"TWINE_FAULT_CALL", calls},
          {"TWINE_FAULT_PATH", suffix},
          {"TWINE_FAULT_ERRNO", std::to_string(error)},
          {"TWINE_FAULT_AFTER", std::to_string(after)}};
}

Run run_shell(const std::string& script, const std::string& cwd,
              const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> with_twine(env);
  with_twine["TWINE"] = shell_command(TWINE_EXE);
  return run_words("bash", {"bash", "-c", script}, cwd, with_twine, "", As::self);
}

}  // namespace twine::test
