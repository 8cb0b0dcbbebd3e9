// Internal to platform: the table that turns plain-file and search records
// into handles, so that an operation given a handle that is not live (0, a
// closed one, another set's, a made-up value) finds nothing instead of
// following a stray pointer.
//
// Thread-safe; the records themselves are the caller's (one thread at a
// time for a handle).
#pragma once

#include "platform/file.h"

namespace platform {

enum class HandleKind { file, find };

// A new nonzero handle for record, which stays the caller's.
DWORD_PTR register_handle(HandleKind kind, void* record);

// The record of a live handle of that kind, or null.
void* find_handle(HandleKind kind, DWORD_PTR handle);

// Ends the handle and gives its record back; null when it is not live.
void* release_handle(HandleKind kind, DWORD_PTR handle);

}  // namespace platform
