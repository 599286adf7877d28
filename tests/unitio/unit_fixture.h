// Common ground of the unit-layer tests: a fresh unit table and a scratch
// folder as the current folder, plus small helpers for words and files.
#pragma once

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <linux/fs.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "unitio/framing.h"
#include "unitio/units.h"

namespace twine::test {

class UnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    units_close_all();
    units_start();
  }
  void TearDown() override {
    units_close_all();
    units_start();
  }

  // The full path the layer reports for a name in the scratch folder.
  std::string full(const std::string& name) const {
    return std::filesystem::canonical(dir_.path()).string() + "/" + name;
  }

  ScratchDir dir_;
  ChangeDir here_{dir_.path()};
};

// Opens a data unit the way the command-line binding does, but taking
// errors over so that a failure shows as a value.
inline Outcome open_data(std::int32_t unit, const std::string& name,
                         UnitStatus status = UnitStatus::create_if_missing,
                         UnitPosition position = UnitPosition::at_start) {
  return unit_open(unit, name, UnitForm::unformatted, status, position, take_errors);
}

// n words counting up from `first`.
inline std::vector<std::int32_t> counting(std::int32_t n, std::int32_t first = 1) {
  std::vector<std::int32_t> w(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) w[static_cast<std::size_t>(i)] = first + i;
  return w;
}

inline Outcome write_record(std::int32_t unit, const std::vector<std::int32_t>& w) {
  return unit_write_words(unit, w.data(), static_cast<std::int32_t>(w.size()), take_errors);
}

// A file's bytes as 4-byte little-endian integers.
inline std::string le(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  const char b[4] = {static_cast<char>(u & 0xff), static_cast<char>((u >> 8) & 0xff),
                     static_cast<char>((u >> 16) & 0xff), static_cast<char>(u >> 24)};
  return std::string(b, 4);
}

// Sets an environment variable for the life of the object, restoring the
// old value after.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Sets the immutable attribute on a file or folder for its lifetime, so
// that even root cannot open it for writing. ok() is false where the file
// system or the process's privileges do not allow the attribute.
class Immutable {
 public:
  explicit Immutable(const std::string& path) : path_(path) { ok_ = set(true); }
  ~Immutable() {
    if (ok_) set(false);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool ok() const { return ok_; }

 private:
  bool set(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::string path_;
  bool ok_ = false;
};

}  // namespace twine::test
