// The loaders' bytes, for now from plain files through kit/sys.
#include "kit/file_source.h"

#include <string>

#include "kit/sys/file.h"
#include "kit/utf8.h"

namespace kit {
namespace {

// Larger files are refused rather than risk exhausting memory: no resource
// of the program comes near this.
constexpr int64_t max_file_bytes = int64_t{1} << 30;

DWORD_PTR open_path(const char* path) {
  std::u16string wide;
  if (!path || !utf8::to_utf16(path, wide)) return 0;
  return ReadOnlyFileAccessOpen(wide.c_str(), 0, 1, 0);
}

}  // namespace

bool probe_file(const char* path) {
  const DWORD_PTR handle = open_path(path);
  if (handle == 0) return false;
  ReadOnlyFileAccessClose(handle);
  return true;
}

int read_whole_file(const char* path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  const DWORD_PTR handle = open_path(path);
  if (handle == 0) return -1;
  int result = -1;
  if (ReadOnlyFileAccessSeek(handle, 0, 2) == 0) {
    const int64_t size = ReadOnlyFileAccessTell(handle);
    if (size >= 0 && size <= max_file_bytes && ReadOnlyFileAccessSeek(handle, 0, 0) == 0) {
      bytes.resize(static_cast<size_t>(size));
      if (size == 0 ||
          ReadOnlyFileAccessRead(bytes.data(), static_cast<uint32_t>(size), 1, handle) == 1) {
        result = 0;
      }
    }
  }
  ReadOnlyFileAccessClose(handle);
  if (result != 0) bytes.clear();
  return result;
}

}  // namespace kit
