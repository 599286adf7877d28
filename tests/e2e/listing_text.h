// Pieces of a run's expected listing and of its input files, shared by the
// end-to-end tests of failures, pipes and file safety.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace twine::test {

// A pair whose aux word tells which input it came from (1 = A, 2 = B).
inline Label pair_label(std::int32_t step, const std::string& name, std::int32_t level,
                        std::int32_t aux) {
  Label l;
  l.step = step;
  l.name = name;
  l.level = level;
  l.aux = aux;
  l.dim1 = 3;
  l.dim2 = 2;
  return l;
}

// n pairs of steps 1..n (name T, level 1).
inline std::string pairs_of(int n, std::int32_t aux) {
  std::string bytes;
  for (int i = 1; i <= n; ++i) bytes += pair(pair_label(i, "T", 1, aux));
  return bytes;
}

inline std::string right(long long v, std::size_t w) {
  std::string s = std::to_string(v);
  return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

// The echo of the command line on standard output, or in a listing file.
inline std::string echo_out(const std::string& args) {
  return "0** " + std::string(TWINE_EXE) + args + "\n";
}
inline std::string echo_file(const std::string& args) {
  return " ** " + std::string(TWINE_EXE) + args + " **\n";
}

// The first-label line of a pair_label.
inline std::string first_label(std::int32_t step, const std::string& name, std::int32_t level,
                               std::int32_t aux) {
  return " GRID" + right(step, 10) + "  " + name + std::string(4 - name.size(), ' ') +
         right(level, 10) + right(3, 6) + right(2, 6) + right(aux, 6) + right(1, 6) + "\n";
}

inline std::string counts(int ra, int rb, int ma, int mb) {
  return "0RECORDS READ =" + right(ra, 6) + right(rb, 6) + ", MERGED FROM EACH =" + right(ma, 6) +
         right(mb, 6) + ", FOR A MERGED TOTAL OF =" + right(ma + mb, 6) + "\n";
}

inline const std::string kEndBanner =
    "0--------  END  TWINE   " + std::string(72, '-') + "       0\n";

inline std::string star_banner(const std::string& routine, int code) {
  std::string name8 = routine + std::string(8 - routine.size(), ' ');
  return "0********  END  " + name8 + std::string(72, '*') + right(code, 8) + "\n";
}

inline const std::string kAbortNotice = "abort: Ostrane Abort Called\n";

// The fatal unit report of error n.
inline std::string report(int n, const std::string& text, int unit, const std::string& path) {
  return "quorex: severe (" + std::to_string(n) + "): " + text + ", unit " + std::to_string(unit) +
         ", file " + path + "\n";
}

using Files = std::map<std::string, std::string>;

// Every regular file directly in a folder, with its bytes (links
// followed; folders, pipes and devices left out).
inline Files folder_files(const std::string& dir) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_file(entry.path());
  }
  return files;
}

}  // namespace twine::test
