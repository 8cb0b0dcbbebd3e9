/*
 * Sends diagnostic text to standard error under one mutex. Log texts pass an atomic on/off switch,
 * while problem lines always go out. Test recorders receive each text before the switch is
 * checked. first_report keeps every subject ever asked about, so a message can be made once a run.
 */
#include "platform/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/conv_string.h"
#include "platform/instruments.h"

namespace {

std::atomic<platform::ErrorLog> log_state{platform::ErrorLog::on};
// One mutex, with a flush per text, so that texts from different threads never interleave.
std::mutex write_mutex;

void write_line(const std::string& text) {
    std::lock_guard lock(write_mutex);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

namespace platform {

void set_error_log(ErrorLog state) { log_state.store(state); }

ErrorLog error_log() { return log_state.load(); }

void report_problem(std::string_view line) {
    if (auto* r = test::ProblemRecorder::active()) r->add(std::string(line));
    std::string text = "kelmora: ";
    text.append(line);
    text.push_back('\n');
    write_line(text);
}

bool first_report(std::string_view subject) {
    static std::mutex said_lock;
    static std::unordered_set<std::string> said;
    std::lock_guard lock(said_lock);
    // The second member of emplace's result is true only for a new subject, and the set never
    // shrinks.
    return said.emplace(subject).second;
}

}  // namespace platform

int ErrorLogAddUTF16LE(const char16_t* text) {
    if (text == nullptr) return -1;
    if (auto* r = platform::test::ErrorLogRecorder::active()) r->add(text);
    const std::optional<std::string> utf8 = platform::utf8_from_utf16(text);
    if (platform::error_log() == platform::ErrorLog::on) {
        // Invalid UTF-16 gets a placeholder line, while the recorder has already received the raw
        // text.
        write_line(utf8 ? *utf8 : std::string("(a log text that is not valid UTF-16)\n"));
    }
    // Invalid text returns -1 even while the log is off.
    return utf8 ? 0 : -1;
}
