// The settings file; see parts.h for the contract.
#include "game/parts.h"
#include "game/settings_rows.h"
#include "kit/api/kit.h"

namespace {

// The name on disk is UTF-8, in the current directory.
constexpr const char* settings_file_name = "設定.ini";

}  // namespace

void file_load() {
    char text[settings_text_bytes];
    int size = kit::read_file_start(settings_file_name, text, static_cast<int>(settings_text_bytes));
    if (size < 0) {
        file_save();
        size = 0;
    }
    read_settings_text(text, static_cast<std::size_t>(size));
}

void file_save() {}
