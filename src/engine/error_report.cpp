/*
 * Reports an error in a dialog and as one line appended to error.txt; the Show functions raise the
 * dialog, then pass the same text to their Append counterpart, which formats the line for
 * AppendLine.
 */
#include "engine/error_report.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/platform.h"

namespace {

// One lock for every thread's appends, so two reports never interleave.
std::mutex g_error_file_mutex;

void Alert(const char* text) { plat::Installed().dialogs->Alert(text ? text : ""); }

// Opens and closes the file for each line, so no handle is held between reports; 0 means the file
// could not be opened.
int AppendLine(const std::string& line) {
  std::lock_guard lock(g_error_file_mutex);
  std::unique_ptr<plat::File> file;
  if (plat::Installed().files->Open("error.txt", plat::OpenMode::AppendText, file) != plat::Status::Ok) return 0;
  file->Write(line.data(), line.size());
  file->Close();
  return 1;
}

template <typename... Args>
std::string Format(const char* fmt, Args... args) {
  const int n = std::snprintf(nullptr, 0, fmt, args...);
  if (n <= 0) return {};
  // The extra byte holds the terminator snprintf writes, and the resize drops it:
  // "Error:/SetTexture\n" gives n = 18, a buffer of 19 and a string of 18.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), fmt, args...);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

int AppendErrorLineHr(int32_t code, const char* text) {
  return AppendLine(Format("Error:%d/%s/%s\n", static_cast<int>(code), plat::StatusName(code), text ? text : ""));
}

int AppendErrorLine(const char* system_text, const char* text) {
  return AppendLine(Format("Error:%s/%s\n", system_text ? system_text : "", text ? text : ""));
}

int ShowErrorHr(int32_t code, const char* text) {
  Alert(text);
  return AppendErrorLineHr(code, text);
}

// Returns 1 even when the line could not be appended, unlike ShowErrorHr, which passes on the
// append's result.
int ShowError(const char* text) {
  // Read first: nothing the box does may change the reason reported.
  const std::string system_text = plat::LastErrorText();
  Alert(text);
  AppendErrorLine(system_text.c_str(), text);
  return 1;
}
