// Character codes in one include: the code formats and the character walk
// (platform/char_walk.h), strict conversion between formats
// (platform/conv_string.h) and the archive layer's string helpers
// (platform/string_helpers.h). Each header states its own contract.
#pragma once

#include "platform/char_walk.h"
#include "platform/conv_string.h"
#include "platform/string_helpers.h"
