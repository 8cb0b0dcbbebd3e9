#include "kit/api/program_start.h"

#include "platform/program_start.h"

namespace kit {

// Each step says its own failure on stderr; the program runs on either way.
void start_program() {
    platform::open_closed_standard_descriptors();
    platform::enter_program_folder();
}

}  // namespace kit
