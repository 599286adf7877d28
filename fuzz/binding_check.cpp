// The check of the fuzz target of the command-line binding (targets.h):
// arbitrary command lines through the binding.
//
// The input is split at NUL bytes: the first piece is the program name, up
// to six more are its arguments. Every binding ends the process (an error
// through the END banner, a refused file through the unit report, or, in
// the child here, a normal stop after the binding), so each input runs in a
// forked child. The child runs inside a scratch folder that is its root
// (chroot, then the unprivileged user 65534) when the fuzzer runs as root,
// because arguments name files anywhere and the listing is appended to; as
// another user, arguments holding "/" are rejected instead.
//
// Coverage: the child copies its coverage counters into memory shared with
// the parent as it exits, and the parent merges them into its own, so that
// the fuzzer is guided by what the binding did in the child.
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "counters.h"
#include "env/binding.h"
#include "fuzz_files.h"
#include "targets.h"
#include "unitio/lines.h"
#include "unitio/process.h"
#include "unitio/units.h"

namespace twine::fuzz {
namespace {

constexpr std::size_t kMaxArguments = 6;
constexpr uid_t kNobody = 65534;

struct State {
  std::string dir;                 // the child's folder (its root when confined)
  std::string log;                 // the child's standard error, kept outside it
  bool confined = false;           // chroot and user 65534
  std::span<std::uint8_t> counters;  // this process's coverage counters
  std::uint8_t* shared = nullptr;     // the child's counters, handed to the parent
};

State& state() {
  static State s;
  return s;
}

// Runs as the child exits, with its exit status: hands the counters over
// and leaves at once (nothing of the fuzzer's own exit handling may run).
void child_exit(int status, void*) {
  const State& s = state();
  if (s.shared != nullptr) std::memcpy(s.shared, s.counters.data(), s.counters.size());
  ::_exit(status);
}

// Statuses a binding may end with: a stop, an abort, a unit error number.
bool expected_status(int status) {
  switch (status) {
    case 0: case 134:
    case 9: case 10: case 24: case 29: case 30: case 38: case 39:
    case 42: case 43: case 47: case 48: case 67: case 603 & 0xff:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void run_child(std::vector<std::string> words) {
  const State& s = state();
  const int null = ::open("/dev/null", O_RDWR);
  const int log = ::open(s.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (null < 0 || log < 0 || ::dup2(null, 1) < 0 || ::dup2(log, 2) < 0) ::_exit(120);
  if (s.confined) {
    if (::chroot(s.dir.c_str()) != 0 || ::chdir("/") != 0 || ::setgroups(0, nullptr) != 0 ||
        ::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) {
      ::_exit(121);
    }
  } else if (::chdir(s.dir.c_str()) != 0) {
    ::_exit(121);
  }
  for (const char* var : {"ZANT0", "ZANT1", "ZANT2", "ZANT3", "ZANT6"}) ::unsetenv(var);
  ::on_exit(child_exit, nullptr);

  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // As the merge driver starts.
  units_close_all();
  process_start(static_cast<int>(words.size()), argv.data());
  unit_declare_role(1, UnitRole::reads);
  unit_declare_role(2, UnitRole::reads);
  unit_declare_role(3, UnitRole::writes);
  unit_declare_role(6, UnitRole::writes);
  constexpr std::int32_t units[] = {1, 2, 3, 6};
  jclpnt(units);
  unit_write_line(6, "BOUND");
  stop_run();
}

void empty_folder(const std::string& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
}

}  // namespace

void start_binding(const std::string& parent) {
  State& s = state();
  make_scratch("binding_fuzz", parent);
  s.dir = scratch_path("root");
  s.log = scratch_path("log");
  std::filesystem::create_directory(s.dir);
  std::filesystem::permissions(s.dir, std::filesystem::perms::all);
  s.confined = ::geteuid() == 0;
  s.counters = coverage_counters();
  if (!s.counters.empty()) {
    void* mem = ::mmap(nullptr, s.counters.size(), PROT_READ | PROT_WRITE,
                       MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) fail("mmap failed");
    s.shared = static_cast<std::uint8_t*>(mem);
  }
}

int check_binding(const std::uint8_t* data, std::size_t size) {
  State& s = state();
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '\0') {
      words.back().push_back(static_cast<char>(data[i]));
    } else if (words.size() == kMaxArguments + 1) {
      break;
    } else {
      words.emplace_back();
    }
  }
  if (!s.confined) {
    for (const auto& w : words) {
      if (w.find('/') != std::string::npos) return -1;
    }
  }

  if (s.shared != nullptr) std::memset(s.shared, 0, s.counters.size());
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) run_child(words);
  int wstatus = 0;
  // The fuzzer's own timer signals may interrupt the wait.
  pid_t waited = -1;
  do {
    waited = ::waitpid(pid, &wstatus, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) fail("waitpid failed");
  for (std::size_t i = 0; i < s.counters.size() && s.shared != nullptr; ++i) {
    if (s.shared[i] > s.counters[i]) s.counters[i] = s.shared[i];
  }
  empty_folder(s.dir);

  if (WIFSIGNALED(wstatus) || !expected_status(WEXITSTATUS(wstatus))) {
    // Show what the child said (a sanitizer report, say) before failing.
    const std::string log = [&] {
      std::FILE* f = std::fopen(s.log.c_str(), "r");
      std::string text;
      if (f == nullptr) return text;
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
      std::fclose(f);
      return text;
    }();
    std::fprintf(stderr, "%s\nbinding_fuzz: child ended with %s %d\n", log.c_str(),
                 WIFSIGNALED(wstatus) ? "signal" : "status",
                 WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : WEXITSTATUS(wstatus));
    std::abort();
  }
  return 0;
}

}  // namespace twine::fuzz
