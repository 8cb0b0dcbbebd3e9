// The validator: the limits of a well-formed archive (archive/FORMAT.md),
// applied once per open, before anything walks, looks up or reads. Every
// later walk of the tables trusts what passed here.
//
// Contract
// - header_limits_hold checks what the header alone decides: the archive is
//   as long as its header, the table block lies inside it, and the table
//   offsets leave room for the root directory record. Call it before the
//   table block is read or unscrambled, so a caller's image is never touched
//   for an archive that fails it.
// - check_tables walks the tree from the root (archive/tree_walk.h, which
//   keeps every directory record and run of file records inside the block,
//   each sub-directory reached once only and naming the directory it was
//   reached from, the root's parent all ones) and checks every entry: its
//   name entry with its terminated cased name inside the block; a file's
//   stored bytes inside the archive, and never across the table block. All
//   sums are overflow-checked 64-bit.
// - Neither keeps state. check_tables borrows its work blocks from KitAlloc
//   and says no_memory when it cannot have them.
#pragma once

#include <cstdint>

#include "archive/format.h"

namespace arc {

bool header_limits_hold(const TableLayout& layout);

enum class TablesCheck {
    hold,
    broken,     // a limit of the format does not hold
    no_memory,  // the walk's work blocks could not be had
};

// `table` holds the plain table block. When they hold, `depth` receives the
// greatest nesting of the tree (1 for a root without sub-directories).
TablesCheck check_tables(const TableLayout& layout, const unsigned char* table, std::uint64_t* depth);

}  // namespace arc
