// The program's start-up step, before WinMain: the process made safe to open
// files in (closed standard descriptors opened on /dev/null) and moved into
// the folder of its executable, so that its archives, loose resources and
// settings file are found whatever folder it was started from. A folder that
// cannot be found or entered is said on stderr and the current one serves
// (platform/program_start.h).
//
// For main() only, first thing: tests that drive WinMain headless keep the
// folder they chose and never call it.
#pragma once

namespace kit {

void start_program();

}  // namespace kit
