#include "platform/log.h"

#include <gtest/gtest.h>

#include "platform/test_hooks.h"

namespace {

TEST(ErrorLog, WritesUtf8ToStandardErrorWhileOn) {
    EXPECT_EQ(kit::error_log(), kit::ErrorLog::on);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ErrorLogAddUTF16LE(u"同時に開けるファイルの数が限界を超えました\n"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "同時に開けるファイルの数が限界を超えました\n");
}

TEST(ErrorLog, WritesNothingWhileOffButTheRecorderSeesEveryText) {
    kit::test::ErrorLogRecorder recorder;
    kit::set_error_log(kit::ErrorLog::off);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ErrorLogAddUTF16LE(u"one\n"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    kit::set_error_log(kit::ErrorLog::on);
    testing::internal::CaptureStderr();
    ErrorLogAddUTF16LE(u"two\n");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(recorder.lines(), (std::vector<std::u16string>{u"one\n", u"two\n"}));
}

TEST(ErrorLog, RefusesNullAndInvalidText) {
    const char16_t lone[] = {0xD800, u'\n', 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(ErrorLogAddUTF16LE(nullptr), -1);
    EXPECT_EQ(ErrorLogAddUTF16LE(lone), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not valid UTF-16"), std::string::npos);
}

TEST(ErrorLog, ProblemsReachStandardErrorWhateverTheSwitchSays) {
    kit::test::ProblemRecorder recorder;
    for (kit::ErrorLog state : {kit::ErrorLog::off, kit::ErrorLog::on}) {
        kit::set_error_log(state);
        testing::internal::CaptureStderr();
        kit::report_problem("image/x.png: missing");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "kelmora: image/x.png: missing\n");
    }
    EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"image/x.png: missing", "image/x.png: missing"}));
}

}  // namespace
