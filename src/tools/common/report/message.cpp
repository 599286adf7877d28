/*
 * Turns a file error into the text a command reports and the exit status that goes with it.
 * file_error_message() draws on two tables keyed by the error, phrase() for what happened and
 * remedy() for what to do, and lets the details in the FileFailure override their defaults.
 * message_text() joins the parts into one line, which report() hands to tool_error(), while
 * file_failure() pairs the message with its status.
 */
#include "tools/common/report/message.h"

#include <cerrno>
#include <cstring>

#include "tools/common/report/tool_output.h"
#include "tools/common/text/text_form.h"

namespace twine {
namespace {

// What happened to a file of `error`, and the reason when the system gave
// none.
struct Phrase {
  const char* what;
  // Used only when the failure carries neither a note nor an errno.
  const char* reason;
};

Phrase phrase(Outcome error, bool writes) {
  switch (error) {
    case kErrPermission:
      return {writes ? "cannot open it for writing" : "cannot open it", "Permission denied"};
    case kErrExists: return {"cannot make it", "File exists"};
    case kErrEndOfFile: return {"cannot read it", "the file ends inside a record"};
    case kErrNotFound:
      return {writes ? "cannot make it" : "cannot open it", "No such file or directory"};
    case kErrOpen: return {"cannot open it", "the system refused the open"};
    case kErrWrite: return {"cannot write it", "the system failed the write"};
    case kErrRead: return {"cannot read it", "the system failed the read"};
    case kErrNoDevice: return {"cannot open it", "No such device or address"};
    case kErrName: return {"cannot use its name", "the name names no file"};
    case kErrReadOnly: return {"cannot write it", "it may be read but not written"};
    case kErrInUse: return {"will not use it", "another file of this run is the same file"};
    case kErrShortRecord: return {"cannot read it", "a record is shorter than it should be"};
    case kErrTooManyFiles: return {"cannot open it", "Too many open files"};
    default: return {"cannot use it", "unknown error"};
  }
}

// What to do about a file of `error`, with the system's errno.
std::string remedy(Outcome error, int err, bool writes) {
  // An err of 0 matches none of the errno tests, so the general advice for the error is given.
  switch (error) {
    case kErrPermission: return "check its permissions and those of its folder";
    case kErrNotFound: return writes ? "make its folder first" : "check the name";
    case kErrOpen: return err == EISDIR ? "name a file, not a folder" : "check the file";
    case kErrWrite:
      if (err == ENOSPC || err == EDQUOT) return "make room on its disk and run again";
      if (err == EFBIG) return "raise the file size limit (ulimit -f) and run again";
      return "check its disk and run again";
    case kErrRead: return "check its disk, or copy the file again";
    case kErrNoDevice: return "name a file";
    case kErrName:
      return err == ENOTDIR ? "a folder in its path is a file: check the path"
                            : "name the file another way";
    case kErrReadOnly: return "make it writable, or name another file";
    case kErrInUse: return "name another file";
    case kErrTooManyFiles: return "raise the limit (ulimit -n), or give fewer inputs";
    case kErrEndOfFile:
    case kErrShortRecord: return "check the file";
    // Empty advice makes message_text() leave out the "; " as well.
    default: return {};
  }
}

}  // namespace

// The file name goes in as it stands; shown_file() and input_name() are what make one printable.
std::string message_text(const Message& m) {
  std::string text;
  if (!m.file.empty()) text += m.file + ": ";
  text += m.what;
  if (!m.reason.empty()) text += ": " + m.reason;
  if (!m.remedy.empty()) text += "; " + m.remedy;
  return text;
}

void report(std::string_view program, const Message& m) { tool_error(program, message_text(m)); }

std::string input_name(std::string_view file, std::int32_t number, bool many) {
  // A lone input needs no number to tell it apart.
  if (file == "-" || file.empty() || !many) return shown_file(file, false);
  // Made in one string: a wide run names thousands of inputs as it starts.
  std::string name;
  // The 20 covers " (input " (8), the longest 32-bit number with its sign (11) and ")" (1); a name
  // that grows when made printable may still reallocate.
  name.reserve(file.size() + 20);
  append_printable(name, file);
  name += " (input ";
  name += std::to_string(number);
  name += ')';
  return name;
}

std::string shown_file(std::string_view file, bool writes) {
  if (file == "-") return writes ? "standard output" : "standard input";
  // The quotes keep an empty name visible, since message_text() drops an empty file part.
  if (file.empty()) return "\"\"";
  return printable(file);
}

Message file_error_message(std::string file, const FileFailure& f) {
  const Phrase p = phrase(f.error, f.writes);
  Message m;
  m.file = std::move(file);
  m.what = p.what;
  // The most specific reason wins: the note, then the system's text, then the table's. For
  // kErrOpen with EISDIR and no note, the system's text for EISDIR replaces "the system refused
  // the open".
  m.reason = !f.note.empty() ? f.note : f.sys_errno != 0 ? std::strerror(f.sys_errno) : p.reason;
  m.remedy = !f.remedy.empty() ? f.remedy : remedy(f.error, f.sys_errno, f.writes);
  return m;
}

Failure file_failure(std::string file, const FileFailure& f) {
  // Must stay the same reduction as file_error_status() in exit_status.h, or one error would give
  // two statuses.
  return {file_error_message(std::move(file), f), static_cast<int>(f.error) % 256};
}

}  // namespace twine
