// The platform layer under the archive layer, in one include: memory,
// character codes, plain read-only files, the current directory, threads,
// file times and the error log. No window, sound or SDL here.
#pragma once

#include "kit/sys/charcode.h"
#include "kit/sys/directory.h"
#include "kit/sys/file.h"
#include "kit/sys/file_time.h"
#include "kit/sys/log.h"
#include "kit/sys/memory.h"
#include "kit/sys/thread.h"
