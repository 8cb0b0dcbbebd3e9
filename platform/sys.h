// The platform layer under the archive layer, in one include: memory,
// character codes, plain read-only files, the current directory, threads,
// file times and the error log. No window, sound or SDL here.
#pragma once

#include "platform/charcode.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/file_time.h"
#include "platform/log.h"
#include "platform/memory.h"
#include "platform/thread.h"
