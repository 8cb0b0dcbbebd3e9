// The walk of an archive's directory tree: the one loop that visits every
// entry below the root, depth first and in record order. The validator runs
// it at every open to check the tree; the archive object runs it over the
// checked tree to unscramble, or scramble back, the files of an image.
//
// Contract
// - Iterative: one frame a level, on a stack the caller gives, either grown
//   from KitAlloc or a fixed block of its own. A stack that cannot take
//   another frame ends the walk (out_of_frames).
// - Bounds: a directory record is used only when it lies in the directory
//   table and its run of FileCount file records lies in the file table (the
//   block from FileTableOffset to its end). The root's ParentOffset is all
//   ones; every other directory names the directory it was reached from and
//   is reached for the first time (a set of the offsets reached): no cycle,
//   no directory shared. A directory that breaks one refuses the walk.
// - The visitor decides the rest, through three calls:
//     bool entry(const FileFields& entry): every entry of a directory, in
//       record order, before the walk goes into a sub-directory; false
//       refuses the walk;
//     void enter(std::uint64_t offset, std::uint64_t depth): a directory
//       admitted, by the offset of its record in the directory table, at
//       level `depth` (the root 1);
//     bool stop_after(std::uint64_t depth): the directory at level `depth`
//       has been walked whole; true ends the walk there (stopped).
// - The tables are only read. All sums are overflow-checked 64-bit.
// - No global state; the stack and the set belong to one walk at a time.
#pragma once

#include <cstdint>
#include <optional>

#include "archive/format.h"

namespace arc {

struct WalkFrame {
    std::uint64_t directory;   // offset of the record in the directory table
    std::uint64_t next_entry;  // index of the next file record to visit
};

// The frames of a walk, one a level of the tree.
class FrameStack {
public:
    // Grows from KitAlloc as the tree gets deeper.
    FrameStack() = default;
    // Holds at most `capacity` frames in the caller's `frames`, never more.
    FrameStack(WalkFrame* frames, std::uint64_t capacity);
    ~FrameStack();
    FrameStack(const FrameStack&) = delete;
    FrameStack& operator=(const FrameStack&) = delete;

    // False when the stack is full and cannot grow.
    bool push(WalkFrame frame);
    WalkFrame& top() { return frames_[size_ - 1]; }
    void pop() { --size_; }
    bool empty() const { return size_ == 0; }
    std::uint64_t size() const { return size_; }

private:
    bool grow();
    WalkFrame* frames_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t capacity_ = 0;
    bool owned_ = true;
};

// Bytes of a reached set over a directory table of `directory_bytes` bytes.
constexpr std::uint64_t reached_set_bytes(std::uint64_t directory_bytes) { return directory_bytes / 8 + 1; }

// One bit a byte offset of the directory table: the directories reached.
class ReachedSet {
public:
    // Takes its bits from KitAlloc; ready() says whether it had them.
    explicit ReachedSet(std::uint64_t directory_bytes);
    // Uses the caller's `bits`, reached_set_bytes(directory_bytes) of them,
    // and clears them.
    ReachedSet(unsigned char* bits, std::uint64_t directory_bytes);
    ~ReachedSet();
    ReachedSet(const ReachedSet&) = delete;
    ReachedSet& operator=(const ReachedSet&) = delete;

    bool ready() const { return bits_ != nullptr; }
    // Marks `offset` (inside the table); false when it was marked already.
    bool mark(std::uint64_t offset);

private:
    unsigned char* bits_;
    bool owned_;
};

// The plain tables a walk reads.
struct TreeTables {
    int version;
    const unsigned char* directories;
    std::uint64_t directory_bytes;
    const unsigned char* files;
    std::uint64_t file_bytes;
    std::uint64_t file_record_size;
    std::uint64_t directory_record_size;
};

// The tables of the plain table block `table` laid out as `layout` says; the
// layout must have passed header_limits_hold.
TreeTables tree_tables(const TableLayout& layout, const unsigned char* table);

enum class WalkEnd {
    whole_tree,     // every entry visited
    stopped,        // the visitor's stop_after ended it
    refused,        // the tree broke a bound, or the visitor refused an entry
    out_of_frames,  // the stack could not take another frame
};

// Admits the directory record at `offset` for a walk: see the contract.
// `parent` is the directory it was reached from, none for the root.
bool admit_directory(const TreeTables& tables, ReachedSet& reached, std::uint64_t offset,
                     std::optional<std::uint64_t> parent);

// Walks the tree of `tables` from the root (an empty `stack`, a fresh
// `reached`), calling `visitor` as the contract says.
template <class Visitor>
WalkEnd walk_tree(const TreeTables& tables, FrameStack& stack, ReachedSet& reached, Visitor& visitor) {
    if (!admit_directory(tables, reached, 0, std::nullopt)) return WalkEnd::refused;
    if (!stack.push({0, 0})) return WalkEnd::out_of_frames;
    visitor.enter(0, stack.size());
    while (!stack.empty()) {
        WalkFrame& frame = stack.top();
        const DirectoryFields directory = read_directory_record(tables.directories + frame.directory, tables.version);
        if (frame.next_entry == directory.file_count) {
            if (visitor.stop_after(stack.size())) return WalkEnd::stopped;
            stack.pop();
            continue;
        }
        const std::uint64_t parent = frame.directory;
        const FileFields entry = read_file_record(
            tables.files + directory.first_file_offset + frame.next_entry * tables.file_record_size, tables.version);
        ++frame.next_entry;
        if (!visitor.entry(entry)) return WalkEnd::refused;
        if (!entry.is_directory()) continue;
        if (!admit_directory(tables, reached, entry.data_offset, parent)) return WalkEnd::refused;
        if (!stack.push({entry.data_offset, 0})) return WalkEnd::out_of_frames;
        visitor.enter(entry.data_offset, stack.size());
    }
    return WalkEnd::whole_tree;
}

}  // namespace arc
