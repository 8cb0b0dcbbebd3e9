/*
 * Tests the error log. ErrorLogAddUTF16LE writes its UTF-16 text to standard error as UTF-8 while
 * the switch is on and writes nothing while it is off, though the recorder sees each text either
 * way. Null text and invalid UTF-16 are refused with a note on standard error. report_problem
 * writes with a prefix whatever the switch says.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include "platform/instruments.h"

namespace {

TEST(ErrorLog, WritesUtf8ToStandardErrorWhileOn) {
    // This test expects the switch to start on; the others restore it to on before they end.
    EXPECT_EQ(platform::error_log(), platform::ErrorLog::on);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ErrorLogAddUTF16LE(u"同時に開けるファイルの数が限界を超えました\n"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "同時に開けるファイルの数が限界を超えました\n");
}

TEST(ErrorLog, WritesNothingWhileOffButTheRecorderSeesEveryText) {
    platform::test::ErrorLogRecorder recorder;
    platform::set_error_log(platform::ErrorLog::off);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ErrorLogAddUTF16LE(u"one\n"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Turning the switch back on keeps the default intact for later tests.
    platform::set_error_log(platform::ErrorLog::on);
    testing::internal::CaptureStderr();
    ErrorLogAddUTF16LE(u"two\n");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(recorder.lines(), (std::vector<std::u16string>{u"one\n", u"two\n"}));
}

TEST(ErrorLog, RefusesNullAndInvalidText) {
    // 0xD800 is a high surrogate with no low surrogate after it, so the text is not valid UTF-16.
    const char16_t lone[] = {0xD800, u'\n', 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(ErrorLogAddUTF16LE(nullptr), -1);
    EXPECT_EQ(ErrorLogAddUTF16LE(lone), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not valid UTF-16"), std::string::npos);
}

TEST(ErrorLog, ProblemsReachStandardErrorWhateverTheSwitchSays) {
    platform::test::ProblemRecorder recorder;
    for (platform::ErrorLog state : {platform::ErrorLog::off, platform::ErrorLog::on}) {
        platform::set_error_log(state);
        testing::internal::CaptureStderr();
        platform::report_problem("image/x.png: missing");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "kelmora: image/x.png: missing\n");
    }
    // The recorder keeps the bare message, without the prefix or the newline added on standard
    // error.
    EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"image/x.png: missing", "image/x.png: missing"}));
}

}  // namespace
