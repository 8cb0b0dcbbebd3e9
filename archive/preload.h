// Pre-load and memory images: direct work on the directory layer's archive
// table beside the path walk. A pre-loaded archive is read whole into memory
// and held open; a memory image stands in for an archive file that need not
// exist on disk. Either is an ordinary table entry, named by the full path of
// the path given (upper-cased throughout, its extension included), so the walk
// reuses it whenever one of its probe names equals that name exactly (with
// the extension set in upper case, or none set). A file is opened, as the
// walk opens it, by the name on disk the table name was found under before,
// else by the path as spelled before any name that differs from it in case
// (archive/dir.h), and judged before a byte of it is read.
//
// Contract
// - Paths are zero-terminated strings in the kit's char code format (UTF-8);
//   not null.
// - Holds: each successful ArchivePreLoad or ArchiveSetMemImage takes one
//   use and keeps it as a hold. ArchiveRelease and ArchiveReleaseMemImage
//   give back one hold, never a use that an open file or a search holds, so
//   a release can never close an archive under an open file. Both then close
//   every idle archive of the table.
// - The caller's image must stay valid (and, without the copy flag,
//   unchanged by the caller) until its archive has been closed.
// - Threads: no lock; do not call these while another thread opens, closes
//   or searches through the directory layer.
// - Failures: -1 from the opening calls (no such file, not an archive, table
//   full of archives in use, no memory); the releases always return 0. No log
//   lines.
#pragma once

// Opens the archive file at path read whole into memory (finished by the
// first ArchiveCheckIdle or use when async_flag is 1) and holds it. 0, or -1.
int ArchivePreLoad(const char* path, int async_flag);
// 1 when the archive at path is open and no whole-file read of it is pending;
// 0 while one is, or when no archive is open under that path.
int ArchiveCheckIdle(const char* path);
// Gives back one hold on the archive at path, then closes idle archives. 0.
int ArchiveRelease(const char* path);
// 1 when the archive at archive_path holds a file at file_path (char code
// format, inside the archive), 0 when not (or it names a directory), -1 when
// the archive cannot be opened. An archive opened here stays open, idle.
int ArchiveCheckFile(const char* archive_path, const char* file_path);
// Registers image (size bytes) as the archive file at path and holds it:
// copy_flag works on a private copy, read_only_flag never writes the image,
// neither unscrambles it in place until the close. 0, or -1.
int ArchiveSetMemImage(void* image, int size, const char* path, int copy_flag, int read_only_flag);
// Gives back one hold on the archive opened from image (the caller's
// pointer, also when a copy was made), then closes idle archives. 0.
int ArchiveReleaseMemImage(void* image);

// The slot of the archive whose path is full_path exactly or, with a null
// path, that was opened from image. -1 when none. Takes no use.
int ARC_DIR_GetArchive(const char16_t* full_path, void* image);
