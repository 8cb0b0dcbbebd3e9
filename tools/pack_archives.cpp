// kelmora_pack <stage folder>: packs the stage's se/ and image/ folders into
// se.dat and image.dat beside them (format version 6, every file
// compressed, the key derived without a key string), the archives the drill
// reads its resources from. The loose folders stay. Deterministic: entries
// in path order with fixed time stamps. Exit status 0, or 1 with a message
// that names the folder and why it was not packed.
#include <cstdio>
#include <filesystem>
#include <string>

#include "archive/writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <stage folder>\n", argv[0]);
        return 1;
    }
    arc::writer::WriterOptions options;
    options.version = 6;
    options.compress = true;
    for (const char* folder : {"se", "image"}) {
        std::string why;
        if (!arc::writer::pack_folder(std::filesystem::path(argv[1]) / folder, options, why)) {
            std::fprintf(stderr, "kelmora_pack: cannot pack %s/%s: %s\n", argv[1], folder, why.c_str());
            return 1;
        }
    }
    return 0;
}
