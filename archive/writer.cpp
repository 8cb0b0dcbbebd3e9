/*
 * Builds an archive in memory from a list of entries and scrambles it. write_archive turns the
 * entry paths into a directory tree, orders one run of file records per directory, places the name
 * table, data area and tables, and writes a plain image. It records where every field lies in a
 * FieldMap, then XORs runs of the image with a 12-byte key. With the map a caller can patch fields
 * of the plain image with patch and scramble it again. pack_folder packs a folder on disk into a
 * .dat file beside it and turns any exception into a message.
 */
#include "archive/writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "archive/codec.h"
#include "archive/format.h"
#include "archive/key_values.h"
#include "platform/conv_string.h"
#include "platform/path.h"

namespace arc::writer {

namespace {

// Written to each record's Attributes field; which one is chosen only by whether the record is a
// directory.
constexpr std::uint64_t file_attribute = 0x20;
constexpr std::uint64_t directory_attribute = 0x10;

// Only a to z fold; every other character keeps its bytes.
std::string upper_ascii(std::string text) {
    for (char& c : text) c = platform::fold_letter(c);
    return text;
}

// Little-endian, `size` bytes, lowest first: put(out, 0, 0x1234, 2) stores 0x34 then 0x12. No
// bound is checked, so the caller must have sized `out` to hold offset + size.
void put(std::vector<std::uint8_t>& out, std::uint64_t offset, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// `directory` selects which vector `index` points into.
struct Child {
    bool directory;
    std::size_t index;  // into Tree::directories or the entries given
};

// children keep insertion order, and that order becomes record order. The root is element 0, with
// an empty name and path.
struct Directory {
    std::string name;  // last component
    std::string path;
    std::size_t parent;
    std::vector<Child> children;
    std::optional<std::size_t> entry;  // the ArchiveEntry that named it, if any
    std::uint64_t record_offset = 0;   // in the directory table
    std::uint64_t first_file = 0;      // in the file table
};

// Empty components are dropped, so "/a//b/" yields {"a", "b"}.
std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// The parent's children are searched linearly for a sub-directory of the same name. Indices are
// used instead of references because push_back can reallocate the vector.
std::size_t find_or_add_directory(std::vector<Directory>& directories, std::size_t parent, const std::string& name) {
    for (const Child& child : directories[parent].children)
        if (child.directory && directories[child.index].name == name) return child.index;
    Directory directory;
    directory.name = name;
    directory.path = directories[parent].path.empty() ? name : directories[parent].path + "/" + name;
    directory.parent = parent;
    directories.push_back(directory);
    const std::size_t index = directories.size() - 1;
    directories[parent].children.push_back({true, index});
    return index;
}

// Missing parent directories are made on the way. Example: "a/b.txt" creates directory 1 "a"
// holding file 0; a later directory entry "a" finds directory 1 and sets its entry. A path whose
// components are all empty throws.
std::vector<Directory> build_tree(const std::vector<ArchiveEntry>& entries) {
    std::vector<Directory> directories(1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::vector<std::string> parts = split_path(entries[i].path);
        if (parts.empty()) throw std::runtime_error("archive writer: empty path");
        std::size_t at = 0;
        for (std::size_t p = 0; p + 1 < parts.size(); ++p) at = find_or_add_directory(directories, at, parts[p]);
        if (entries[i].directory) {
            directories[find_or_add_directory(directories, at, parts.back())].entry = i;
        } else {
            directories[at].children.push_back({false, i});
        }
    }
    return directories;
}

// Layout: a 2-byte word count, a 2-byte sum of the upper-cased bytes (mod 65536), the upper form
// zero-padded to 4 * words bytes, then the cased form and one zero code unit. words = (n + 4) / 4
// always leaves at least one zero after the upper form: n = 3 gives 1 word, n = 4 gives 2.
std::vector<std::uint8_t> name_entry(const std::string& name, int code_page) {
    const std::optional<std::string> cased = encode_name(name, code_page);
    const std::optional<std::string> upper = encode_name(upper_ascii(name), code_page);
    // Either form failing to encode in the code page aborts the whole write.
    if (!cased || !upper) throw std::runtime_error("archive writer: name not in code page: " + name);
    const std::size_t n = upper->size();
    const std::size_t words = (n + 4) / 4;
    std::vector<std::uint8_t> out(4 + 4 * words + cased->size() + code_unit_size(code_page), 0);
    std::uint16_t sum = 0;
    for (unsigned char c : *upper) sum = static_cast<std::uint16_t>(sum + c);
    put(out, 0, words, 2);
    put(out, 2, sum, 2);
    std::memcpy(out.data() + 4, upper->data(), n);
    std::memcpy(out.data() + 4 + 4 * words, cased->data(), cased->size());
    return out;
}

struct Stored {
    std::vector<std::uint8_t> bytes;
    bool compressed = false;
};

// The entry's own choice overrides the option. Empty contents and versions below 2 are always
// stored as they are. The buffer is sized by encode_bound, and a negative result from ARC_Encode
// throws.
Stored stored_form(const ArchiveEntry& entry, const WriterOptions& options) {
    const bool wanted = entry.compress.value_or(options.compress);
    if (!wanted || entry.contents.empty() || options.version < 2) return {entry.contents, false};
    std::vector<std::uint8_t> out(arc::encode_bound(static_cast<std::uint32_t>(entry.contents.size())));
    const int size = ARC_Encode(entry.contents.data(), static_cast<std::uint32_t>(entry.contents.size()), out.data());
    if (size < 0) throw std::runtime_error("archive writer: ARC_Encode failed");
    out.resize(static_cast<std::size_t>(size));
    return {out, true};
}

// A field's byte offset inside its record and its width, for versions 6 and up and for earlier
// versions.
struct FieldPlace {
    const char* name;
    int v6_offset;
    int v5_offset;
    int v6_size;
    int v5_size;
};

constexpr FieldPlace record_fields[] = {
    {"NameOffset", 0, 0, 8, 4},       {"Attributes", 8, 4, 8, 4},      {"CreationTime", 16, 8, 8, 8},
    {"LastAccessTime", 24, 16, 8, 8}, {"LastWriteTime", 32, 24, 8, 8}, {"DataOffset", 40, 32, 8, 4},
    {"OriginalSize", 48, 36, 8, 4},   {"StoredSize", 56, 40, 8, 4},
};
constexpr FieldPlace directory_fields[] = {
    {"SelfOffset", 0, 0, 8, 4},
    {"ParentOffset", 8, 4, 8, 4},
    {"FileCount", 16, 8, 8, 4},
    {"FirstFileOffset", 24, 12, 8, 4},
};

// Linear strcmp search by name; an unknown field name throws out_of_range.
template <std::size_t N>
const FieldPlace& field_place(const FieldPlace (&places)[N], const char* field) {
    for (const FieldPlace& place : places)
        if (std::strcmp(place.name, field) == 0) return place;
    throw std::out_of_range(std::string("archive writer: no field ") + field);
}

}  // namespace

// The first entry with exactly this path wins.
const EntryFields& FieldMap::entry(const std::string& path) const {
    for (const EntryFields& fields : entries)
        if (fields.path == path) return fields;
    throw std::out_of_range("archive writer: no entry " + path);
}

// Returns an absolute offset in the image. For example, StoredSize lies at record + 56 from
// version 6 and at record + 40 before.
std::uint64_t FieldMap::record_field(const std::string& path, const char* field) const {
    const FieldPlace& place = field_place(record_fields, field);
    return entry(path).record + static_cast<std::uint64_t>(version >= 6 ? place.v6_offset : place.v5_offset);
}

std::uint64_t FieldMap::directory_field(std::uint64_t directory_record, const char* field) const {
    const FieldPlace& place = field_place(directory_fields, field);
    return directory_record + static_cast<std::uint64_t>(version >= 6 ? place.v6_offset : place.v5_offset);
}

// Fallback mode fills all 12 bytes with one byte. Otherwise the key string repeats cyclically
// ("abc" gives a, b, c, a, ...), or fill_byte is used when there is no text. Each byte then goes
// through transform with its index.
std::array<std::uint8_t, 12> key_for(const WriterOptions& options) {
    namespace kv = arc::key_values;
    std::array<std::uint8_t, 12> key{};
    if (options.key_mode == KeyMode::fallback) {
        key.fill(kv::fallback_byte);
        return key;
    }
    const std::string text = options.key_mode == KeyMode::key_string ? options.key_string : std::string();
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = text.empty() ? kv::fill_byte : static_cast<std::uint8_t>(text[i % text.size()]);
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = kv::transform(key[i], i);
    return key;
}

// The output buffer is allotted four bytes per input byte plus 16. A negative count means failure,
// and the string is cut to the count written.
std::optional<std::string> encode_name(const std::string& name, int code_page) {
    if (!is_accepted_code_page(static_cast<std::uint64_t>(code_page))) return std::nullopt;
    std::string output(name.size() * 4 + 16, '\0');
    const int written = ConvString(name.c_str(), KIT_CHARCODEFORMAT_UTF8, output.data(), output.size(), code_page);
    if (written < 0) return std::nullopt;
    output.resize(static_cast<std::size_t>(written));
    return output;
}

namespace {

// What the version fixes: the code page the names are written in (versions
// 0 to 3 know only 932), the header and record sizes, and the width of an
// offset or size field.
struct Layout {
    int version;
    int code_page;
    std::uint64_t header;
    std::uint64_t file_record;
    std::uint64_t directory_record;
    // Width in bytes of the header's offset fields and of each directory-record field.
    int wide;
};

// Version 5 gives the options' code page, a 28-byte header, 44-byte file records, 16-byte
// directory records and 4-byte fields. Version 1 gives 932, 24, 40, 16 and 4.
Layout layout_for(const WriterOptions& options) {
    const int version = options.version;
    return {version,
            version < 4 ? 932 : options.code_page,
            version >= 6   ? 48u
            : version >= 4 ? 28u
                           : 24u,
            version >= 6   ? 64u
            : version >= 2 ? 44u
                           : 40u,
            version >= 6 ? 32u : 16u,
            version >= 6 ? 8 : 4};
}

// One file record to be: the file or directory it stands for, its name
// entry and where it lies in the name table, and its data offset (a file's
// stored bytes in the data area, a directory's record in the directory
// table).
struct Record {
    Child child;
    std::vector<std::uint8_t> name;
    std::uint64_t name_offset = 0;
    Stored stored;
    std::uint64_t data_offset = 0;
};

// Record order: each directory's children as one run, directories in the
// order they were made (the root first). Gives every directory the offsets
// of its own record and of its first file record.
std::vector<Record> order_records(std::vector<Directory>& directories, const std::vector<ArchiveEntry>& entries,
                                  const Layout& layout) {
    // Every directory's record offset is set before any record is built, because a sub-directory's
    // record uses it as its data offset. The root lands at 0, where walk_tree starts.
    for (std::size_t d = 0; d < directories.size(); ++d) directories[d].record_offset = d * layout.directory_record;
    std::vector<Record> records;
    for (Directory& directory : directories) {
        // With 44-byte records, a root with 3 children makes the next directory's run start at
        // 132.
        directory.first_file = records.size() * layout.file_record;
        for (const Child& child : directory.children) {
            if (child.directory) {
                const Directory& sub = directories[child.index];
                records.push_back({child, name_entry(sub.name, layout.code_page), 0, {}, sub.record_offset});
            } else {
                // A file's record name is the last component of its path.
                const std::string name = split_path(entries[child.index].path).back();
                records.push_back({child, name_entry(name, layout.code_page), 0, {}, 0});
            }
        }
    }
    return records;
}

// The name table: the name entries in record order from the block's start.
// Its size.
std::uint64_t place_names(std::vector<Record>& records) {
    // Offsets count from the block's start because the name table opens the table block.
    std::uint64_t size = 0;
    for (Record& record : records) {
        record.name_offset = size;
        size += record.name.size();
    }
    return size;
}

// The data area: every file's stored form in record order, `gap` filler
// bytes between two. Its size.
std::uint64_t place_stored_bytes(std::vector<Record>& records, const std::vector<ArchiveEntry>& entries,
                                 const WriterOptions& options) {
    // Directories take no data. Example: with gap 16 and stored sizes 10 and 5, the files sit at 0
    // and 26 and the area is 31 bytes.
    std::uint64_t size = 0;
    for (Record& record : records) {
        if (record.child.directory) continue;
        record.stored = stored_form(entries[record.child.index], options);
        if (size != 0) size += options.gap;
        record.data_offset = size;
        size += record.stored.bytes.size();
    }
    return size;
}

// Where the areas lie: the tables inside the block, the block and the data
// area in the file, `gap` filler bytes before each area.
struct Areas {
    std::uint64_t file_table_offset;
    std::uint64_t directory_table_offset;
    std::uint64_t table_size;
    std::uint64_t table_block;
    std::uint64_t data_area;
    std::uint64_t total;
};

// Inside the block come names, then the file table, then the directory table. Example: 100 name
// bytes, 3 records of 44 and 2 directories of 16 give a file table at 100, a directory table at
// 232 and a size of 264. No gap follows the last area.
Areas place_areas(const Layout& layout, std::uint64_t names_size, std::size_t record_count, std::size_t directory_count,
                  std::uint64_t data_size, const WriterOptions& options) {
    Areas areas{};
    areas.file_table_offset = names_size;
    areas.directory_table_offset = names_size + record_count * layout.file_record;
    areas.table_size = areas.directory_table_offset + directory_count * layout.directory_record;
    const std::uint64_t first = layout.header + options.gap;
    if (options.order == AreaOrder::tables_first) {
        areas.table_block = first;
        areas.data_area = areas.table_block + areas.table_size + options.gap;
        areas.total = areas.data_area + data_size;
    } else {
        areas.data_area = first;
        areas.table_block = areas.data_area + data_size + options.gap;
        areas.total = areas.table_block + areas.table_size;
    }
    return areas;
}

// The image before any field is written: the header zero, every other byte
// a filler pattern, which the gaps keep.
std::vector<std::uint8_t> blank_image(const Layout& layout, const Areas& areas) {
    std::vector<std::uint8_t> plain(areas.total, 0);
    // The filler starts at the header's end and so also covers the gaps, which no later write
    // touches.
    for (std::uint64_t i = layout.header; i < areas.total; ++i) plain[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
    return plain;
}

// The header, with its fields in the map.
void write_header(std::vector<std::uint8_t>& plain, FieldMap& map, const Layout& layout, const Areas& areas,
                  const WriterOptions& options) {
    // From its fields the header size follows: 8 + 4 * wide plus a code page field make 48 bytes
    // for version 6 (wide 8) and 28 for versions 4 and 5. Versions below 4 have no code page field
    // (mapped as 0) and end at 24.
    const int wide = layout.wide;
    map.version = layout.version;
    map.header_size = layout.header;
    map.data_area_offset_field = 8;
    map.table_block_offset_field = 8 + wide;
    map.file_table_offset_field = 8 + 2 * wide;
    map.directory_table_offset_field = 8 + 3 * wide;
    map.code_page_field = layout.version >= 4 ? 8 + 4 * wide : 0;
    put(plain, 0, 0x5844, 2);
    put(plain, 2, static_cast<std::uint64_t>(layout.version), 2);
    put(plain, 4, areas.table_size, 4);
    put(plain, map.data_area_offset_field, areas.data_area, wide);
    put(plain, map.table_block_offset_field, areas.table_block, wide);
    put(plain, map.file_table_offset_field, areas.file_table_offset, wide);
    put(plain, map.directory_table_offset_field, areas.directory_table_offset, wide);
    // stored_code_page changes only the value written here; names are still encoded in
    // layout.code_page.
    if (layout.version >= 4)
        put(plain, map.code_page_field, options.stored_code_page.value_or(static_cast<std::uint64_t>(layout.code_page)),
            wide);
}

// Turns block-relative offsets into absolute image offsets for the map.
void map_areas(FieldMap& map, const Layout& layout, const Areas& areas) {
    map.table_block = areas.table_block;
    map.table_block_size = areas.table_size;
    map.file_table = areas.table_block + areas.file_table_offset;
    map.directory_table = areas.table_block + areas.directory_table_offset;
    map.data_area = areas.data_area;
    map.file_record_size = layout.file_record;
    map.directory_record_size = layout.directory_record;
}

// The entry a record stands for: a file's own, a directory's when an entry
// named it, none for a directory made on the way.
const ArchiveEntry* entry_of(const Record& record, const std::vector<Directory>& directories,
                             const std::vector<ArchiveEntry>& entries) {
    // Null for a directory made on the way; put_record then uses default times.
    if (!record.child.directory) return &entries[record.child.index];
    const Directory& directory = directories[record.child.index];
    return directory.entry ? &entries[*directory.entry] : nullptr;
}

// What the map says of the entry whose file record lies at `at`.
EntryFields map_entry(const Record& record, std::uint64_t at, const std::vector<Directory>& directories,
                      const std::vector<ArchiveEntry>& entries, const FieldMap& map) {
    EntryFields fields;
    fields.record = at;
    // Every map offset is absolute in the image. A directory gets its directory-record position; a
    // file gets its stored bytes and sizes.
    fields.name_entry = map.table_block + record.name_offset;
    if (record.child.directory) {
        const Directory& directory = directories[record.child.index];
        fields.path = directory.path;
        fields.directory = true;
        fields.directory_record = map.directory_table + directory.record_offset;
        return fields;
    }
    const ArchiveEntry& entry = entries[record.child.index];
    fields.path = entry.path;
    fields.stored = map.data_area + record.data_offset;
    fields.stored_size = record.stored.bytes.size();
    fields.original_size = entry.contents.size();
    fields.compressed = record.stored.compressed;
    return fields;
}

// The file record at `at`; `entry` gives its times (a directory made on the
// way has the times an entry has by default).
void put_record(std::vector<std::uint8_t>& plain, std::uint64_t at, const Layout& layout, const Record& record,
                const ArchiveEntry* entry, const EntryFields& fields) {
    const bool v6 = layout.version >= 6;
    // StoredSize holds all ones in its field width when the bytes are not compressed. Records
    // below version 2 get no StoredSize at all.
    const std::uint64_t uncompressed = v6 ? ~std::uint64_t{0} : 0xFFFFFFFFull;
    static const ArchiveEntry default_entry;
    const ArchiveEntry& times = entry ? *entry : default_entry;
    // The field is looked up by name on each call, so a misspelled name throws rather than writing
    // anywhere.
    const auto field = [&](const char* name, std::uint64_t value) {
        const FieldPlace& place = field_place(record_fields, name);
        if (layout.version < 2 && std::strcmp(name, "StoredSize") == 0) return;
        put(plain, at + static_cast<std::uint64_t>(v6 ? place.v6_offset : place.v5_offset), value,
            v6 ? place.v6_size : place.v5_size);
    };
    field("NameOffset", record.name_offset);
    field("Attributes", fields.directory ? directory_attribute : file_attribute);
    field("CreationTime", times.creation_time);
    field("LastAccessTime", times.last_write_time);
    field("LastWriteTime", times.last_write_time);
    field("DataOffset", record.data_offset);
    field("OriginalSize", fields.original_size);
    field("StoredSize", fields.compressed ? fields.stored_size : uncompressed);
}

// Every record with its name entry and (files) its stored bytes, each
// entry in the map.
void write_records(WrittenArchive& written, const std::vector<Record>& records,
                   const std::vector<Directory>& directories, const std::vector<ArchiveEntry>& entries,
                   const Layout& layout) {
    FieldMap& map = written.fields;
    std::vector<std::uint8_t>& plain = written.plain;
    for (std::size_t r = 0; r < records.size(); ++r) {
        const Record& record = records[r];
        // This matches the first_file offsets order_records gave, since records here are in the
        // same order.
        const std::uint64_t at = map.file_table + r * layout.file_record;
        const EntryFields fields = map_entry(record, at, directories, entries, map);
        // The blank image was sized by place_areas from these same names and stored sizes, so
        // these copies stay inside it.
        std::memcpy(plain.data() + fields.name_entry, record.name.data(), record.name.size());
        if (!fields.directory)
            std::copy(record.stored.bytes.begin(), record.stored.bytes.end(),
                      plain.begin() + static_cast<long>(fields.stored));
        put_record(plain, at, layout, record, entry_of(record, directories, entries), fields);
        map.entries.push_back(fields);
    }
}

void write_directory_records(std::vector<std::uint8_t>& plain, const FieldMap& map,
                             const std::vector<Directory>& directories, const Layout& layout) {
    const int wide = layout.wide;
    // All ones in the field's width marks the root, which admit_directory requires of the record
    // at offset 0.
    const std::uint64_t root_parent = layout.version >= 6 ? ~std::uint64_t{0} : 0xFFFFFFFFull;
    for (const Directory& directory : directories) {
        const std::uint64_t at = map.directory_table + directory.record_offset;
        const bool root = &directory == &directories[0];
        put(plain, at, directory.record_offset, wide);
        put(plain, at + wide, root ? root_parent : directories[directory.parent].record_offset, wide);
        // FileCount equals the run length order_records gave this directory.
        put(plain, at + 2 * wide, directory.children.size(), wide);
        put(plain, at + 3 * wide, directory.first_file, wide);
    }
}

// The scrambled runs: versions 0 to 4 are one run keyed by file offset; from
// version 5 the header, the table block (from 0) and each file's stored
// bytes (from its original size) are runs of their own.
std::vector<ScrambledRun> scrambled_runs(const FieldMap& map, std::uint64_t total) {
    // Before version 5 the whole image is one run keyed from position 0, so the key index is the
    // file offset mod 12. From version 5, a file with no stored or no original bytes gets no run
    // of its own.
    if (map.version < 5) return {{0, total, 0}};
    std::vector<ScrambledRun> runs{{0, map.header_size, 0}, {map.table_block, map.table_block_size, 0}};
    for (const EntryFields& fields : map.entries)
        if (!fields.directory && fields.stored_size != 0 && fields.original_size != 0)
            runs.push_back({fields.stored, fields.stored_size, fields.original_size});
    return runs;
}

}  // namespace

WrittenArchive write_archive(const std::vector<ArchiveEntry>& entries, const WriterOptions& options) {
    const Layout layout = layout_for(options);
    std::vector<Directory> directories = build_tree(entries);
    std::vector<Record> records = order_records(directories, entries, layout);
    const std::uint64_t names_size = place_names(records);
    const std::uint64_t data_size = place_stored_bytes(records, entries, options);
    const Areas areas = place_areas(layout, names_size, records.size(), directories.size(), data_size, options);

    WrittenArchive written;
    written.plain = blank_image(layout, areas);
    write_header(written.plain, written.fields, layout, areas, options);
    map_areas(written.fields, layout, areas);
    write_records(written, records, directories, entries, layout);
    write_directory_records(written.plain, written.fields, directories, layout);
    written.fields.runs = scrambled_runs(written.fields, areas.total);
    written.key = key_for(options);
    written.bytes = scramble(written.plain, written.fields, written.key);
    return written;
}

std::vector<std::uint8_t> scramble(const std::vector<std::uint8_t>& plain, const FieldMap& fields,
                                   const std::array<std::uint8_t, 12>& key) {
    // XOR undoes itself, so scrambling the output again with the same key gives back the plain
    // image. A run position of 13 starts at key byte 1. Bytes past the image's end are skipped.
    std::vector<std::uint8_t> out = plain;
    for (const ScrambledRun& run : fields.runs)
        for (std::uint64_t i = 0; i < run.size && run.offset + i < out.size(); ++i)
            out[run.offset + i] ^= key[(run.position % 12 + i % 12) % 12];
    return out;
}

void patch(std::vector<std::uint8_t>& plain, std::uint64_t offset, std::uint64_t value, int size) {
    // Only the plain image changes; the scrambled bytes stay as they were until scramble is run on
    // it again.
    put(plain, offset, value, size);
}

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream's state after the write, so false covers both a file that would not open and a
    // failed write.
    return static_cast<bool>(out);
}

std::vector<ArchiveEntry> entries_of_folder(const std::filesystem::path& folder) {
    std::vector<ArchiveEntry> entries;
    // Paths are made relative with '/' separators. Anything neither a directory nor a regular file
    // is skipped.
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        ArchiveEntry entry;
        entry.path = std::filesystem::relative(item.path(), folder).generic_string();
        if (item.is_directory()) {
            entry.directory = true;
        } else if (item.is_regular_file()) {
            std::ifstream in(item.path(), std::ios::binary);
            entry.contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            continue;
        }
        entries.push_back(std::move(entry));
    }
    // Sorting by byte-wise path makes the tree and record order independent of the order the
    // folder is listed in.
    std::sort(entries.begin(), entries.end(),
              [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.path < b.path; });
    return entries;
}

bool pack_folder(const std::filesystem::path& folder, const WriterOptions& options, std::string& why) {
    std::filesystem::path base = folder.lexically_normal();
    // A trailing separator leaves an empty filename, so "dir/" becomes "dir" and the archive is
    // "dir.dat" beside it.
    if (base.filename().empty()) base = base.parent_path();
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(base, error);
    if (!std::filesystem::is_directory(status)) {
        why = status.type() == std::filesystem::file_type::not_found ? "no such folder"
              : error                                                ? error.message()
                                                                     : "not a folder";
        return false;
    }
    const std::filesystem::path archive = base.parent_path() / (base.filename().string() + ".dat");
    try {
        if (write_file(archive, write_archive(entries_of_folder(base), options).bytes)) return true;
        why = "cannot write " + archive.string();
    } catch (const std::exception& fault) {
        why = fault.what();
    }
    return false;
}

}  // namespace arc::writer
