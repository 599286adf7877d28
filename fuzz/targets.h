// The bodies of the fuzz targets, apart from libFuzzer: each target's
// program (NAME_fuzz.cpp) is a thin entry over them, and the test suite
// replays the inputs kept under fuzz/regressions/NAME/ through the same
// calls, so that an input a target once failed on is checked on every run
// of the suite.
//
// A start runs once per process, before the first check: it makes the
// target's scratch folder under `parent` (removed at exit). A check takes
// one input and returns 0 when it was checked and held, or -1 when the
// target rejects it unchecked (the fuzzer then keeps it out of its corpus);
// a failed check reports on standard error and aborts the process (see
// fuzz::fail), as does anything the sanitizers catch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace twine::fuzz {

// The merge of many inputs (chain_check.cpp).
void start_chain(const std::string& parent);
int check_chain(const std::uint8_t* data, std::size_t size);

// The record reader (reader_check.cpp).
void start_reader(const std::string& parent);
int check_reader(const std::uint8_t* data, std::size_t size);

// The in-place reader and writer and the merge's turn taking against the
// plain ones (in_place_check.cpp).
void start_in_place(const std::string& parent);
int check_in_place(const std::uint8_t* data, std::size_t size);

// The command-line binding (binding_check.cpp).
void start_binding(const std::string& parent);
int check_binding(const std::uint8_t* data, std::size_t size);

// Compressed inputs read by the companions' pair reader, against the
// decoder and the plain file (compressed_check.cpp, compressed_case.h).
void start_compressed(const std::string& parent);
int check_compressed(const std::uint8_t* data, std::size_t size);

}  // namespace twine::fuzz
