#include "archive/validate.h"

#include "archive/format.h"
#include "archive/tree_walk.h"

namespace arc {

namespace {

// The walk's visitor: what each entry must keep beyond the tree's own bounds,
// and the deepest level reached.
class EntryLimits {
public:
    EntryLimits(const TableLayout& layout, const unsigned char* table)
        : layout_(layout), table_(table), unit_(code_unit_size(layout.code_page)) {}

    bool entry(const FileFields& entry) const {
        return name_fits(entry.name_offset) && (entry.is_directory() || stored_bytes_fit(entry));
    }
    void enter(std::uint64_t, std::uint64_t depth) {
        if (depth > deepest_) deepest_ = depth;
    }
    bool stop_after(std::uint64_t) const { return false; }
    std::uint64_t deepest() const { return deepest_; }

private:
    // The name entry's head and search form lie in the block, and its cased
    // name ends with a zero unit where the search form's length says it
    // must (a name is as long as its upper-cased form): checking that window
    // alone keeps the cost per record constant.
    bool name_fits(std::uint64_t offset) const {
        const std::uint64_t size = layout_.table_block_size;
        if (!range_inside(offset, 4, size)) return false;
        const std::uint64_t words = load_u16(table_ + offset);
        if (words == 0 || !range_inside(offset, 4 + 4 * words, size)) return false;
        const std::uint64_t cased = offset + 4 + 4 * words;
        for (std::uint64_t at = cased + 4 * words - 4; at + unit_ <= cased + 4 * words + unit_; at += unit_) {
            if (!range_inside(at, unit_, size)) return false;
            if (is_zero_unit(table_ + at)) return true;
        }
        return false;
    }

    bool is_zero_unit(const unsigned char* at) const {
        for (std::size_t i = 0; i < unit_; ++i)
            if (at[i] != 0) return false;
        return true;
    }

    // The stored bytes lie in the archive and keep off the table block (a
    // file over the tables would change them while an image is unscrambled).
    bool stored_bytes_fit(const FileFields& entry) const {
        if (layout_.data_area_offset > layout_.archive_size) return entry.stored_size == 0;
        const std::uint64_t room = layout_.archive_size - layout_.data_area_offset;
        if (!range_inside(entry.data_offset, entry.stored_size, room)) return false;
        const std::uint64_t start = layout_.data_area_offset + entry.data_offset;
        const std::uint64_t end = start + entry.stored_size;
        const std::uint64_t table_end = layout_.table_block_offset + layout_.table_block_size;
        return entry.stored_size == 0 || end <= layout_.table_block_offset || start >= table_end;
    }

    const TableLayout& layout_;
    const unsigned char* table_;
    std::uint64_t unit_;
    std::uint64_t deepest_ = 0;
};

}  // namespace

bool header_limits_hold(const TableLayout& layout) {
    if (layout.archive_size < header_size(layout.version)) return false;
    if (!range_inside(layout.table_block_offset, layout.table_block_size, layout.archive_size)) return false;
    if (layout.file_table_offset > layout.table_block_size) return false;
    return range_inside(layout.directory_table_offset, directory_record_size(layout.version), layout.table_block_size);
}

TablesCheck check_tables(const TableLayout& layout, const unsigned char* table, std::uint64_t* depth) {
    if (!header_limits_hold(layout)) return TablesCheck::broken;
    const TreeTables tables = tree_tables(layout, table);
    ReachedSet reached(tables.directory_bytes);
    if (!reached.ready()) return TablesCheck::no_memory;
    FrameStack stack;
    EntryLimits limits(layout, table);
    switch (walk_tree(tables, stack, reached, limits)) {
        case WalkEnd::whole_tree:
            *depth = limits.deepest();
            return TablesCheck::hold;
        case WalkEnd::out_of_frames:
            return TablesCheck::no_memory;
        case WalkEnd::stopped:
        case WalkEnd::refused:
            break;
    }
    return TablesCheck::broken;
}

}  // namespace arc
