// The program: the kit's default backend is the real window; WinMain does
// the rest and reads no command line.
#include "kit/api/kit.h"

int main() { return WinMain(nullptr, nullptr, nullptr, 0); }
