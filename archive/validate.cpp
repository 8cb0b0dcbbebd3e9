#include "archive/validate.h"

#include <cstring>

#include "archive/format.h"
#include "platform/memory.h"

namespace arc {

namespace {

struct Frame {
    std::uint64_t directory;   // offset of the record in the directory table
    std::uint64_t next_entry;  // index of the next file record to check
};

// The walk's stack, grown from the kit's heap as the tree gets deeper.
class FrameStack {
public:
    ~FrameStack() { KitFree(frames_); }
    bool push(Frame frame) {
        if (size_ == capacity_ && !grow()) return false;
        frames_[size_++] = frame;
        return true;
    }
    Frame& top() { return frames_[size_ - 1]; }
    void pop() { --size_; }
    bool empty() const { return size_ == 0; }
    std::uint64_t size() const { return size_; }

private:
    bool grow() {
        const std::uint64_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
        Frame* frames = static_cast<Frame*>(KitAlloc(capacity * sizeof(Frame), __FILE__, __LINE__));
        if (!frames) return false;
        if (size_ != 0) std::memcpy(frames, frames_, size_ * sizeof(Frame));
        KitFree(frames_);
        frames_ = frames;
        capacity_ = capacity;
        return true;
    }
    Frame* frames_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t capacity_ = 0;
};

// One bit per byte offset of the directory table: directories reached.
class VisitedSet {
public:
    explicit VisitedSet(std::uint64_t offsets)
        : bits_(static_cast<unsigned char*>(KitAlloc(offsets / 8 + 1, __FILE__, __LINE__))) {
        if (bits_) std::memset(bits_, 0, offsets / 8 + 1);
    }
    ~VisitedSet() { KitFree(bits_); }
    bool ready() const { return bits_ != nullptr; }
    // Marks `offset` (inside the table); false when it was marked already.
    bool mark(std::uint64_t offset) {
        unsigned char& byte = bits_[offset / 8];
        const unsigned char bit = static_cast<unsigned char>(1u << (offset % 8));
        if (byte & bit) return false;
        byte |= bit;
        return true;
    }

private:
    unsigned char* bits_;
};

class TreeCheck {
public:
    TreeCheck(const TableLayout& layout, const unsigned char* table)
        : layout_(layout),
          table_(table),
          size_(layout.table_block_size),
          file_size_(file_record_size(layout.version)),
          directory_size_(directory_record_size(layout.version)),
          unit_(code_unit_size(layout.code_page)),
          directories_(table + layout.directory_table_offset),
          directory_bytes_(size_ - layout.directory_table_offset),
          files_(table + layout.file_table_offset),
          file_bytes_(size_ - layout.file_table_offset),
          visited_(directory_bytes_) {}

    bool run(std::uint64_t* depth) {
        if (!visited_.ready()) return false;
        const DirectoryFields root = read_directory_record(directories_, layout_.version);
        if (!root.is_root_parent || !run_fits(root) || !visited_.mark(0)) return false;
        if (!stack_.push({0, 0})) return false;
        std::uint64_t deepest = 1;
        while (!stack_.empty()) {
            Frame& frame = stack_.top();
            const DirectoryFields directory = read_directory_record(directories_ + frame.directory, layout_.version);
            if (frame.next_entry == directory.file_count) {
                stack_.pop();
                continue;
            }
            const std::uint64_t parent = frame.directory;
            const FileFields entry =
                read_file_record(files_ + directory.first_file_offset + frame.next_entry * file_size_, layout_.version);
            ++frame.next_entry;
            if (!name_fits(entry.name_offset)) return false;
            if (!entry.is_directory()) {
                if (!stored_bytes_fit(entry)) return false;
                continue;
            }
            if (!child_fits(entry.data_offset, parent)) return false;
            if (!stack_.push({entry.data_offset, 0})) return false;
            if (stack_.size() > deepest) deepest = stack_.size();
        }
        *depth = deepest;
        return true;
    }

private:
    // The directory's FileCount records from FirstFileOffset lie in the block
    // (the product is bounded by a division, so it cannot overflow).
    bool run_fits(const DirectoryFields& directory) const {
        if (directory.first_file_offset > file_bytes_) return false;
        return directory.file_count <= (file_bytes_ - directory.first_file_offset) / file_size_;
    }

    // A sub-directory's record lies in the directory table, is reached for
    // the first time, names its parent and holds a run that fits.
    bool child_fits(std::uint64_t offset, std::uint64_t parent) {
        if (!range_inside(offset, directory_size_, directory_bytes_)) return false;
        const DirectoryFields child = read_directory_record(directories_ + offset, layout_.version);
        if (child.is_root_parent || child.parent_offset != parent) return false;
        return run_fits(child) && visited_.mark(offset);
    }

    // The name entry's head and search form lie in the block, and its cased
    // name ends with a zero unit where the search form's length says it
    // must (a name is as long as its upper-cased form): checking that window
    // alone keeps the cost per record constant.
    bool name_fits(std::uint64_t offset) const {
        if (!range_inside(offset, 4, size_)) return false;
        const std::uint64_t words = load_u16(table_ + offset);
        if (words == 0 || !range_inside(offset, 4 + 4 * words, size_)) return false;
        const std::uint64_t cased = offset + 4 + 4 * words;
        for (std::uint64_t at = cased + 4 * words - 4; at + unit_ <= cased + 4 * words + unit_; at += unit_) {
            if (!range_inside(at, unit_, size_)) return false;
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
        const std::uint64_t table_end = layout_.table_block_offset + size_;
        return entry.stored_size == 0 || end <= layout_.table_block_offset || start >= table_end;
    }

    const TableLayout& layout_;
    const unsigned char* table_;
    std::uint64_t size_;
    std::uint64_t file_size_;
    std::uint64_t directory_size_;
    std::uint64_t unit_;
    const unsigned char* directories_;
    std::uint64_t directory_bytes_;
    const unsigned char* files_;
    std::uint64_t file_bytes_;
    VisitedSet visited_;
    FrameStack stack_;
};

}  // namespace

bool header_limits_hold(const TableLayout& layout) {
    if (layout.archive_size < header_size(layout.version)) return false;
    if (!range_inside(layout.table_block_offset, layout.table_block_size, layout.archive_size)) return false;
    if (layout.file_table_offset > layout.table_block_size) return false;
    return range_inside(layout.directory_table_offset, directory_record_size(layout.version), layout.table_block_size);
}

bool tables_hold(const TableLayout& layout, const unsigned char* table, std::uint64_t* depth) {
    if (!header_limits_hold(layout)) return false;
    TreeCheck check(layout, table);
    return check.run(depth);
}

}  // namespace arc
