/*
 * Supplies what the walk in tree_walk.h relies on: a frame stack that either doubles through
 * KitAlloc or stays inside a caller's fixed block, a bit set of directory offsets already reached,
 * the TreeTables view cut from a table layout, and the admission test for one directory record.
 * admit_directory checks in order that the record lies in the directory table, that its parent
 * field matches the directory it was reached from, and that its run of file records fits. Only
 * then does it set the offset's bit, so a refused record leaves the set unchanged.
 */
#include "archive/tree_walk.h"

#include <cstring>

#include "platform/memory.h"

namespace arc {

namespace {

// Capacity of the first block an owned stack takes on its first push.
constexpr std::uint64_t first_capacity = 16;

// The directory's FileCount records from FirstFileOffset lie in the file
// table (the product is bounded by a division, so it cannot overflow).
bool run_fits(const TreeTables& tables, const DirectoryFields& directory) {
    // Subtracting only after this test keeps it from wrapping. Example: file_bytes 440,
    // first_file_offset 88 and 44-byte records give (440 - 88) / 44 = 8, so a FileCount up to 8
    // fits.
    if (directory.first_file_offset > tables.file_bytes) return false;
    return directory.file_count <= (tables.file_bytes - directory.first_file_offset) / tables.file_record_size;
}

}  // namespace

FrameStack::FrameStack(WalkFrame* frames, std::uint64_t capacity)
    : frames_(frames), capacity_(capacity), owned_(false) {}

FrameStack::~FrameStack() {
    if (owned_) KitFree(frames_);
}

bool FrameStack::push(WalkFrame frame) {
    if (size_ == capacity_ && !grow()) return false;
    frames_[size_++] = frame;
    return true;
}

bool FrameStack::grow() {
    if (!owned_) return false;  // a fixed block: the tree is deeper than it was sized for
    // Doubling: 0 becomes 16, then 32, 64 and so on.
    const std::uint64_t capacity = capacity_ == 0 ? first_capacity : capacity_ * 2;
    WalkFrame* frames = static_cast<WalkFrame*>(KitAlloc(capacity * sizeof(WalkFrame), __FILE__, __LINE__));
    if (!frames) return false;
    // Only the live frames are copied; slots above size_ hold nothing the walk reads.
    if (size_ != 0) std::memcpy(frames, frames_, size_ * sizeof(WalkFrame));
    KitFree(frames_);
    frames_ = frames;
    capacity_ = capacity;
    return true;
}

ReachedSet::ReachedSet(std::uint64_t directory_bytes)
    : bits_(static_cast<unsigned char*>(KitAlloc(reached_set_bytes(directory_bytes), __FILE__, __LINE__))),
      owned_(true) {
    if (bits_) std::memset(bits_, 0, reached_set_bytes(directory_bytes));
}

ReachedSet::ReachedSet(unsigned char* bits, std::uint64_t directory_bytes) : bits_(bits), owned_(false) {
    if (bits_) std::memset(bits_, 0, reached_set_bytes(directory_bytes));
}

ReachedSet::~ReachedSet() {
    if (owned_) KitFree(bits_);
}

bool ReachedSet::mark(std::uint64_t offset) {
    // Offset 44 lands in byte 5, bit 4; reached_set_bytes gives directory_bytes / 8 + 1 bytes,
    // enough for every offset inside the table.
    unsigned char& byte = bits_[offset / 8];
    const unsigned char bit = static_cast<unsigned char>(1u << (offset % 8));
    // A second visit returns false, which is how admit_directory turns a cycle or a shared
    // directory into a refusal.
    if (byte & bit) return false;
    byte |= bit;
    return true;
}

// Each table runs from its own offset to the block's end; header_limits_hold has bounded both
// offsets by table_block_size, so neither size wraps.
TreeTables tree_tables(const TableLayout& layout, const unsigned char* table) {
    return {layout.version,
            table + layout.directory_table_offset,
            layout.table_block_size - layout.directory_table_offset,
            table + layout.file_table_offset,
            layout.table_block_size - layout.file_table_offset,
            file_record_size(layout.version),
            directory_record_size(layout.version)};
}

bool admit_directory(const TreeTables& tables, ReachedSet& reached, std::uint64_t offset,
                     std::optional<std::uint64_t> parent) {
    if (!range_inside(offset, tables.directory_record_size, tables.directory_bytes))
        return false;  // record in the table
    const DirectoryFields directory = read_directory_record(tables.directories + offset, tables.version);
    // The root must carry the all-ones parent flag, and any other directory must not carry it and
    // must name the offset it was reached from.
    const bool names_parent =
        parent ? !directory.is_root_parent && directory.parent_offset == *parent : directory.is_root_parent;
    return names_parent && run_fits(tables, directory) && reached.mark(offset);
}

}  // namespace arc
