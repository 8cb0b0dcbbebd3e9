// The kit's error log: diagnostic lines from the archive layer and the kit.
//
// Contract
// - ErrorLogAddUTF16LE appends a UTF-16 text (it brings its own line ends)
//   to the log, which on this platform is the process's standard error,
//   written as UTF-8, and only while the log is on. The log is on at start;
//   the kit's SetOutApplicationLogValidFlag turns it off or on through
//   platform::set_error_log.
// - Thread-safe: one text is written whole before another.
// - report_problem writes one line on the process's standard error whatever
//   the log switch says: it tells the user why a resource or a file was not
//   used (missing, damaged, over budget, passed over), which a program that
//   turns its log off must still say; first_report lets a caller say it
//   once a run.
// - Tests can see every text handed to the log, on or off, and every problem
//   reported (platform/instruments.h).
#pragma once

#include <string_view>

namespace platform {

enum class ErrorLog { off, on };

void set_error_log(ErrorLog state);
ErrorLog error_log();

// Writes "kelmora: <line>" and a line end on stderr, whole, always.
void report_problem(std::string_view line);

// Whether `subject` (a file's path) is asked about for the first time this
// run: a file passed over is named once a run, however often the program
// meets it (a walk that misses the last-archive cache meets a passed-over
// archive again, a load meets a loose file again), and its line is made only
// then. Remembers every subject, behind one lock.
bool first_report(std::string_view subject);

}  // namespace platform

// Appends text (zero-terminated UTF-16) to the log while it is on. 0, or -1
// when text is null or not valid UTF-16 (the log then gets a line that says
// so, as the text cannot be shown).
int ErrorLogAddUTF16LE(const char16_t* text);
