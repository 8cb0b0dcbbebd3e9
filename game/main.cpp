// The program: first into its own folder with its standard descriptors open,
// then WinMain, on the kit's default backend (the real window); it reads no
// command line.
#include "kit/api/kit.h"
#include "kit/api/program_start.h"

int main() {
    kit::start_program();
    return WinMain(nullptr, nullptr, nullptr, 0);
}
