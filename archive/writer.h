// The archive writer: the one producer of archives. The program only reads
// them; the resource packer writes the drill's archives here, and the tests,
// benchmarks and fuzzers make their archives here. Any version 0 to 6, any
// code page, files stored or compressed (versions 2 and up), the three key
// modes, the areas in either order with gaps, to memory or to a folder.
//
// Contract
// - The writer shares with the reader the fixed key values
//   (archive/key_values.h), the LZ encoder and the name conversion
//   (ConvString, strictly); it forms the key, scrambles and lays out the
//   records and name entries on its own, so the tests compare two
//   independent views of the layout and the scrambling. Names are not such a
//   view: the conversion is checked on its own, against byte vectors
//   (tests/platform/charcode_test.cpp).
// - It returns the scrambled bytes, the plain bytes (every scrambled run
//   unscrambled) and a map of where each field lies, so a damage test can
//   patch one field of `plain` and scramble it again with `scramble`.
// - Files: entries_of_folder reads regular files and directories only
//   (anything else in the folder is left out); the folder is the caller's
//   own, trusted input. write_file and pack_folder replace the file they
//   write.
// - Failures: write_archive throws std::runtime_error on a name that the
//   code page cannot hold, a path that makes no tree or contents the codec
//   refuses to encode; FieldMap's look-ups throw std::out_of_range for an
//   entry or field it lacks; entries_of_folder throws
//   std::filesystem::filesystem_error on a folder it cannot list.
//   Each is a fault of the caller's own input (a test's fixture), so the
//   test stops where it built it. pack_folder catches them all and returns
//   false with the exception's words as its reason; write_file returns
//   false.
// - No global state; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace arc::writer {

enum class KeyMode {
    no_key_string,  // the default key (no key string)
    key_string,     // the key derived from WriterOptions::key_string
    fallback,       // the fallback key
};

enum class AreaOrder { tables_first, data_first };

struct ArchiveEntry {
    std::string path;  // UTF-8, "/"-separated from the root: "a/b/x.png"
    std::vector<std::uint8_t> contents;
    bool directory = false;                                 // an (possibly empty) directory
    std::optional<bool> compress;                           // overrides WriterOptions::compress
    std::uint64_t creation_time = 132223104000000000ull;    // FILETIME, 2020-01-01
    std::uint64_t last_write_time = 132223140000000000ull;  // 2020-01-01 01:00
};

// Entries without the brace noise of the optional fields.
inline ArchiveEntry file_entry(std::string path, std::vector<std::uint8_t> contents) {
    ArchiveEntry entry;
    entry.path = std::move(path);
    entry.contents = std::move(contents);
    return entry;
}
inline ArchiveEntry directory_entry(std::string path) {
    ArchiveEntry entry;
    entry.path = std::move(path);
    entry.directory = true;
    return entry;
}

struct WriterOptions {
    int version = 6;
    int code_page = 932;                              // how the names are encoded (versions 0-3 imply 932)
    std::optional<std::uint64_t> stored_code_page{};  // the CodePage field, when it must differ
    bool compress = false;                            // compress every non-empty file (versions 2 and up)
    KeyMode key_mode = KeyMode::no_key_string;
    std::string key_string{};
    AreaOrder order = AreaOrder::tables_first;
    std::uint32_t gap = 0;  // filler bytes before each area and between files
};

// Where one entry lies; all offsets are archive-file offsets.
struct EntryFields {
    std::string path;  // as given (directories without a trailing "/")
    bool directory = false;
    std::uint64_t record = 0;            // its file record
    std::uint64_t name_entry = 0;        // its name entry
    std::uint64_t directory_record = 0;  // directories: their own directory record
    std::uint64_t stored = 0;            // files: the first stored byte
    std::uint64_t stored_size = 0;       // files: bytes stored
    std::uint64_t original_size = 0;
    bool compressed = false;
};

// A scrambled run: `size` bytes at `offset`, the first at key `position`.
struct ScrambledRun {
    std::uint64_t offset;
    std::uint64_t size;
    std::uint64_t position;
};

struct FieldMap {
    int version = 0;
    std::uint64_t header_size = 0;
    // Header fields (file offsets of the fields themselves).
    std::uint64_t version_field = 2;
    std::uint64_t table_block_size_field = 4;
    std::uint64_t data_area_offset_field = 0;
    std::uint64_t table_block_offset_field = 0;
    std::uint64_t file_table_offset_field = 0;
    std::uint64_t directory_table_offset_field = 0;
    std::uint64_t code_page_field = 0;  // 0 when the version has none
    // Areas (file offsets).
    std::uint64_t table_block = 0;
    std::uint64_t table_block_size = 0;
    std::uint64_t file_table = 0;
    std::uint64_t directory_table = 0;
    std::uint64_t data_area = 0;
    std::uint64_t file_record_size = 0;
    std::uint64_t directory_record_size = 0;
    std::vector<EntryFields> entries;  // record order; the root is not listed
    std::vector<ScrambledRun> runs;

    // The entry of `path`; throws std::out_of_range when there is none.
    const EntryFields& entry(const std::string& path) const;
    // File offsets of fields inside records, by layout.
    std::uint64_t record_field(const std::string& path, const char* field) const;
    std::uint64_t directory_field(std::uint64_t directory_record, const char* field) const;
};

struct WrittenArchive {
    std::vector<std::uint8_t> bytes;  // as on disk
    std::vector<std::uint8_t> plain;  // every scrambled run unscrambled
    FieldMap fields;
    std::array<std::uint8_t, 12> key{};
};

// The key an archive written with `options` is scrambled with.
std::array<std::uint8_t, 12> key_for(const WriterOptions& options);

// Writes the archive of `entries` (files and directories; directories on the
// way are made as needed, entries keep their order within a directory).
WrittenArchive write_archive(const std::vector<ArchiveEntry>& entries, const WriterOptions& options = {});

// Scrambles `plain` over the runs of `fields` with `key`: the bytes on disk
// after a test patched a field of the plain image.
std::vector<std::uint8_t> scramble(const std::vector<std::uint8_t>& plain, const FieldMap& fields,
                                   const std::array<std::uint8_t, 12>& key);

// Patches `size` (1, 2, 4 or 8) little-endian bytes at `offset` of `plain`.
void patch(std::vector<std::uint8_t>& plain, std::uint64_t offset, std::uint64_t value, int size);

// `name` (UTF-8) in `code_page` through ConvString, strictly; nullopt when
// the code page cannot hold it or is not one the format names.
std::optional<std::string> encode_name(const std::string& name, int code_page);

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Every regular file and directory below `folder`, sorted by path, as entries.
std::vector<ArchiveEntry> entries_of_folder(const std::filesystem::path& folder);

// Packs the tree below `folder` into `<folder>.dat` beside it (the name the
// directory layer looks for with the extension "dat"). false, with the
// reason in `why`, when `folder` is not a folder, its tree cannot be listed
// or packed, or the archive cannot be written.
bool pack_folder(const std::filesystem::path& folder, const WriterOptions& options, std::string& why);

}  // namespace arc::writer
