// Threads: the kit's lock and the sleep between polls.
//
// Contract for KIT_CRITICAL_SECTION
// - A recursive lock: the thread that holds it may take it again, and must
//   release it once per Lock.
// - Plain data: a section filled with zero bytes (static storage, or
//   cleared with _MEMSET) is a valid, unlocked section, and Initialize on
//   it may even be skipped.
// - Never destroyed under a late caller: Delete leaves the section usable,
//   so a thread that still locks or unlocks it after Delete (or while Delete
//   runs) gets a working lock, and a later Initialize reuses it.
// - Initialize on a section that is already set up changes nothing. The
//   first use sets the section up once, also when several threads race to
//   it; the memory must only not be cleared again while it is in use.
#pragma once

#include <pthread.h>

struct KIT_CRITICAL_SECTION {
    int State;              // 0 unset, 1 being set up, 2 ready
    pthread_mutex_t Mutex;  // recursive once State is 2
};

// Makes the section ready. 0.
int CriticalSection_Initialize(KIT_CRITICAL_SECTION* section);

// Ends the section's use by its owner; the lock stays usable (see above). 0.
int CriticalSection_Delete(KIT_CRITICAL_SECTION* section);

// Takes the lock, waiting while another thread holds it. file and line name
// the caller for diagnostics only. 0.
int CriticalSection_Lock(KIT_CRITICAL_SECTION* section, const char* file = nullptr, int line = 0);

// Releases one Lock of the calling thread. 0.
int CriticalSection_Unlock(KIT_CRITICAL_SECTION* section);

// Suspends the calling thread for milliseconds; 0 (or less) only yields the
// processor to other threads.
void Thread_Sleep(int milliseconds);
