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

constexpr std::uint64_t file_attribute = 0x20;
constexpr std::uint64_t directory_attribute = 0x10;

// Only a to z fold; every other character keeps its bytes.
std::string upper_ascii(std::string text) {
    for (char& c : text) c = platform::fold_letter(c);
    return text;
}

void put(std::vector<std::uint8_t>& out, std::uint64_t offset, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

struct Child {
    bool directory;
    std::size_t index;  // into Tree::directories or the entries given
};

struct Directory {
    std::string name;  // last component
    std::string path;
    std::size_t parent;
    std::vector<Child> children;
    std::optional<std::size_t> entry;  // the ArchiveEntry that named it, if any
    std::uint64_t record_offset = 0;   // in the directory table
    std::uint64_t first_file = 0;      // in the file table
};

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

std::vector<std::uint8_t> name_entry(const std::string& name, int code_page) {
    const std::optional<std::string> cased = encode_name(name, code_page);
    const std::optional<std::string> upper = encode_name(upper_ascii(name), code_page);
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

Stored stored_form(const ArchiveEntry& entry, const WriterOptions& options) {
    const bool wanted = entry.compress.value_or(options.compress);
    if (!wanted || entry.contents.empty() || options.version < 2) return {entry.contents, false};
    std::vector<std::uint8_t> out(arc::encode_bound(static_cast<std::uint32_t>(entry.contents.size())));
    const int size = ARC_Encode(entry.contents.data(), static_cast<std::uint32_t>(entry.contents.size()), out.data());
    if (size < 0) throw std::runtime_error("archive writer: ARC_Encode failed");
    out.resize(static_cast<std::size_t>(size));
    return {out, true};
}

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

template <std::size_t N>
const FieldPlace& field_place(const FieldPlace (&places)[N], const char* field) {
    for (const FieldPlace& place : places)
        if (std::strcmp(place.name, field) == 0) return place;
    throw std::out_of_range(std::string("archive writer: no field ") + field);
}

}  // namespace

const EntryFields& FieldMap::entry(const std::string& path) const {
    for (const EntryFields& fields : entries)
        if (fields.path == path) return fields;
    throw std::out_of_range("archive writer: no entry " + path);
}

std::uint64_t FieldMap::record_field(const std::string& path, const char* field) const {
    const FieldPlace& place = field_place(record_fields, field);
    return entry(path).record + static_cast<std::uint64_t>(version >= 6 ? place.v6_offset : place.v5_offset);
}

std::uint64_t FieldMap::directory_field(std::uint64_t directory_record, const char* field) const {
    const FieldPlace& place = field_place(directory_fields, field);
    return directory_record + static_cast<std::uint64_t>(version >= 6 ? place.v6_offset : place.v5_offset);
}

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

std::optional<std::string> encode_name(const std::string& name, int code_page) {
    if (!is_accepted_code_page(static_cast<std::uint64_t>(code_page))) return std::nullopt;
    std::string output(name.size() * 4 + 16, '\0');
    const int written = ConvString(name.c_str(), KIT_CHARCODEFORMAT_UTF8, output.data(), output.size(), code_page);
    if (written < 0) return std::nullopt;
    output.resize(static_cast<std::size_t>(written));
    return output;
}

WrittenArchive write_archive(const std::vector<ArchiveEntry>& entries, const WriterOptions& options) {
    const int version = options.version;
    const int code_page = version < 4 ? 932 : options.code_page;
    const std::uint64_t header = version >= 6 ? 48 : version >= 4 ? 28 : 24;
    const std::uint64_t file_record = version >= 6 ? 64 : version >= 2 ? 44 : 40;
    const std::uint64_t directory_record = version >= 6 ? 32 : 16;

    std::vector<Directory> directories = build_tree(entries);

    // Record order: each directory's children as one run, directories in the
    // order they were made (the root first).
    struct Record {
        Child child;
        std::vector<std::uint8_t> name;
        std::uint64_t name_offset = 0;
        Stored stored;
        std::uint64_t data_offset = 0;
    };
    std::vector<Record> records;
    for (std::size_t d = 0; d < directories.size(); ++d) {
        directories[d].first_file = records.size() * file_record;
        directories[d].record_offset = d * directory_record;
        for (const Child& child : directories[d].children) {
            const std::string name =
                child.directory ? directories[child.index].name : split_path(entries[child.index].path).back();
            records.push_back({child, name_entry(name, code_page), 0, {}, 0});
        }
    }

    std::uint64_t names_size = 0;
    for (Record& record : records) {
        record.name_offset = names_size;
        names_size += record.name.size();
    }
    const std::uint64_t file_table_offset = names_size;
    const std::uint64_t directory_table_offset = file_table_offset + records.size() * file_record;
    const std::uint64_t table_size = directory_table_offset + directories.size() * directory_record;

    std::uint64_t data_size = 0;
    for (Record& record : records) {
        if (record.child.directory) continue;
        record.stored = stored_form(entries[record.child.index], options);
        if (data_size != 0) data_size += options.gap;
        record.data_offset = data_size;
        data_size += record.stored.bytes.size();
    }

    std::uint64_t table_block = 0, data_area = 0, total = header + options.gap;
    if (options.order == AreaOrder::tables_first) {
        table_block = total;
        data_area = table_block + table_size + options.gap;
        total = data_area + data_size;
    } else {
        data_area = total;
        table_block = data_area + data_size + options.gap;
        total = table_block + table_size;
    }

    WrittenArchive written;
    FieldMap& map = written.fields;
    std::vector<std::uint8_t>& plain = written.plain;
    plain.assign(total, 0);
    for (std::uint64_t i = header; i < total; ++i) plain[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));

    // Header.
    const int wide = version >= 6 ? 8 : 4;
    map.version = version;
    map.header_size = header;
    map.data_area_offset_field = 8;
    map.table_block_offset_field = 8 + wide;
    map.file_table_offset_field = 8 + 2 * wide;
    map.directory_table_offset_field = 8 + 3 * wide;
    map.code_page_field = version >= 4 ? 8 + 4 * wide : 0;
    put(plain, 0, 0x5844, 2);
    put(plain, 2, static_cast<std::uint64_t>(version), 2);
    put(plain, 4, table_size, 4);
    put(plain, map.data_area_offset_field, data_area, wide);
    put(plain, map.table_block_offset_field, table_block, wide);
    put(plain, map.file_table_offset_field, file_table_offset, wide);
    put(plain, map.directory_table_offset_field, directory_table_offset, wide);
    if (version >= 4)
        put(plain, map.code_page_field, options.stored_code_page.value_or(static_cast<std::uint64_t>(code_page)), wide);

    map.table_block = table_block;
    map.table_block_size = table_size;
    map.file_table = table_block + file_table_offset;
    map.directory_table = table_block + directory_table_offset;
    map.data_area = data_area;
    map.file_record_size = file_record;
    map.directory_record_size = directory_record;

    const std::uint64_t uncompressed = version >= 6 ? ~std::uint64_t{0} : 0xFFFFFFFFull;
    for (std::size_t r = 0; r < records.size(); ++r) {
        const Record& record = records[r];
        std::memcpy(plain.data() + table_block + record.name_offset, record.name.data(), record.name.size());
        const std::uint64_t at = map.file_table + r * file_record;
        EntryFields fields;
        fields.record = at;
        fields.name_entry = table_block + record.name_offset;
        const ArchiveEntry* entry = nullptr;
        std::uint64_t data_offset = 0, original = 0, stored_size = uncompressed;
        if (record.child.directory) {
            const Directory& directory = directories[record.child.index];
            if (directory.entry) entry = &entries[*directory.entry];
            fields.path = directory.path;
            fields.directory = true;
            fields.directory_record = map.directory_table + directory.record_offset;
            data_offset = directory.record_offset;
        } else {
            entry = &entries[record.child.index];
            fields.path = entry->path;
            original = entry->contents.size();
            data_offset = record.data_offset;
            fields.stored = data_area + record.data_offset;
            fields.stored_size = record.stored.bytes.size();
            fields.original_size = original;
            fields.compressed = record.stored.compressed;
            if (record.stored.compressed) stored_size = record.stored.bytes.size();
            std::copy(record.stored.bytes.begin(), record.stored.bytes.end(),
                      plain.begin() + static_cast<long>(fields.stored));
        }
        const auto field = [&](const char* name, std::uint64_t value) {
            const FieldPlace& place = field_place(record_fields, name);
            if (version < 2 && std::strcmp(name, "StoredSize") == 0) return;
            put(plain, at + static_cast<std::uint64_t>(version >= 6 ? place.v6_offset : place.v5_offset), value,
                version >= 6 ? place.v6_size : place.v5_size);
        };
        field("NameOffset", record.name_offset);
        field("Attributes", record.child.directory ? directory_attribute : file_attribute);
        field("CreationTime", entry ? entry->creation_time : 132223104000000000ull);
        field("LastAccessTime", entry ? entry->last_write_time : 132223140000000000ull);
        field("LastWriteTime", entry ? entry->last_write_time : 132223140000000000ull);
        field("DataOffset", data_offset);
        field("OriginalSize", original);
        field("StoredSize", stored_size);
        map.entries.push_back(fields);
    }

    const std::uint64_t root_parent = version >= 6 ? ~std::uint64_t{0} : 0xFFFFFFFFull;
    for (const Directory& directory : directories) {
        const std::uint64_t at = map.directory_table + directory.record_offset;
        const int size = version >= 6 ? 8 : 4;
        const bool root = &directory == &directories[0];
        put(plain, at, directory.record_offset, size);
        put(plain, at + size, root ? root_parent : directories[directory.parent].record_offset, size);
        put(plain, at + 2 * size, directory.children.size(), size);
        put(plain, at + 3 * size, directory.first_file, size);
    }

    if (version < 5) {
        map.runs.push_back({0, total, 0});
    } else {
        map.runs.push_back({0, header, 0});
        map.runs.push_back({table_block, table_size, 0});
        for (const EntryFields& fields : map.entries)
            if (!fields.directory && fields.stored_size != 0 && fields.original_size != 0)
                map.runs.push_back({fields.stored, fields.stored_size, fields.original_size});
    }
    written.key = key_for(options);
    written.bytes = scramble(plain, map, written.key);
    return written;
}

std::vector<std::uint8_t> scramble(const std::vector<std::uint8_t>& plain, const FieldMap& fields,
                                   const std::array<std::uint8_t, 12>& key) {
    std::vector<std::uint8_t> out = plain;
    for (const ScrambledRun& run : fields.runs)
        for (std::uint64_t i = 0; i < run.size && run.offset + i < out.size(); ++i)
            out[run.offset + i] ^= key[(run.position % 12 + i % 12) % 12];
    return out;
}

void patch(std::vector<std::uint8_t>& plain, std::uint64_t offset, std::uint64_t value, int size) {
    put(plain, offset, value, size);
}

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<ArchiveEntry> entries_of_folder(const std::filesystem::path& folder) {
    std::vector<ArchiveEntry> entries;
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
    std::sort(entries.begin(), entries.end(),
              [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.path < b.path; });
    return entries;
}

bool pack_folder(const std::filesystem::path& folder, const WriterOptions& options) {
    std::filesystem::path base = folder.lexically_normal();
    if (base.filename().empty()) base = base.parent_path();
    std::error_code error;
    if (!std::filesystem::is_directory(base, error)) return false;
    try {
        const WrittenArchive written = write_archive(entries_of_folder(base), options);
        return write_file(base.parent_path() / (base.filename().string() + ".dat"), written.bytes);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace arc::writer
