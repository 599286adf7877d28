// The scratch folder of a fuzz target, the files it writes there, and how
// it stops when a check fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace twine::fuzz {

// Where a fuzz program makes its scratch folder: under TMPDIR when that is
// set, else /tmp. A worker that the fuzzer ends leaves its folder there.
std::string temp_folder();

// Makes the target's scratch folder under `parent`, removed at exit;
// `target` names the target in the folder's name and in failure messages.
void make_scratch(const char* target, const std::string& parent = "/tmp");

// The scratch folder's path.
const std::string& scratch();

// A file of the scratch folder.
std::string scratch_path(const std::string& name);

// Reports a failed check on standard error and aborts, so that the fuzzer
// keeps the input that caused it.
[[noreturn]] void fail(const std::string& what);

// Writes `size` bytes as the file `path` (replacing it); fails on error.
void write_whole_file(const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace twine::fuzz
