// kelmora_resources <folder>: writes the drill's sounds, pictures and sample
// settings file under folder (the build's stage folder). Exit status 0, or
// 1 with a message on stderr.
#include <cstdio>
#include <string>

#include "tools/resource_set.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 1;
    }
    std::string why;
    const auto files = resgen::make_resource_files(why);
    if (!files || !resgen::write_resource_files(argv[1], *files, why)) {
        std::fprintf(stderr, "kelmora_resources: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
