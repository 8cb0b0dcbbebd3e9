// The program's first steps, before it opens anything: the process made safe
// to open files in, and moved into the program's own folder.
//
// Contract
// - open_closed_standard_descriptors: each of the descriptors 0, 1 and 2
//   that is closed is opened on /dev/null (read and write). Otherwise the
//   next file opened (the instance lock) would take the lowest free number,
//   become standard error and receive the program's stderr lines.
// - enter_program_folder: makes the folder of the program's own file the
//   current folder, so that the archives, loose resources and settings file
//   beside it are found whatever folder the program was started from, and
//   the directory layer's relative and full paths keep their meaning. The
//   file is the one mapped as the main program (its /proc/self/map_files
//   link), also when the program was started through the dynamic loader,
//   whose file /proc/self/exe then names. When that folder cannot be found
//   or entered, one stderr line says so (platform::report_problem) and the
//   current folder stays as it was.
// - For the program's main() only, first thing, before any other thread:
//   tests that drive the program's code keep the folder they chose.
// - Process-wide effects (descriptors, current folder); nothing is kept.
#pragma once

namespace platform {

enum class StandardDescriptors {
    open,         // 0, 1 and 2 are open (some may have been opened just now)
    cannot_open,  // one was closed and /dev/null could not be opened for it
};

StandardDescriptors open_closed_standard_descriptors();

enum class ProgramFolder {
    entered,       // the current folder is now the executable's folder
    not_found,     // the link names no executable path: the folder is unchanged
    cannot_enter,  // the folder is there by name but cannot be made current
};

ProgramFolder enter_program_folder();

// enter_program_folder on the symbolic link at executable_link (a
// zero-terminated path) in place of the program's own, so that tests can
// give a link to an executable of their own.
ProgramFolder enter_folder_of_executable(const char* executable_link);

}  // namespace platform
