// The single-instance lock and the scancode table.
#include <gtest/gtest.h>

#include <string>

#include "headless_fixture.h"
#include "kit/instance_lock.h"
#include "kit/backend/keymap.h"

namespace {

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    const std::string path = ::testing::TempDir() + "kelmora_lock_test.lock";
    std::string message;
    kit::InstanceLock first;
    ASSERT_EQ(first.acquire(path, message), 0) << message;
    kit::InstanceLock second;
    EXPECT_EQ(second.acquire(path, message), -1);
    EXPECT_NE(message.find("already running"), std::string::npos) << message;
    first.release();
    EXPECT_EQ(second.acquire(path, message), 0) << message;
}

TEST(InstanceLock, DefaultFileIsPerUser) {
    const std::string path = kit::default_lock_path();
    EXPECT_TRUE(path.find("/kelmora") != std::string::npos) << path;
    EXPECT_EQ(path.rfind(".lock"), path.size() - 5) << path;
}

TEST(InstanceLock, UnwritablePlaceIsAnError) {
    std::string message;
    kit::InstanceLock lock;
    EXPECT_EQ(lock.acquire("/nonexistent-dir/kelmora.lock", message), -1);
    EXPECT_FALSE(message.empty());
}

TEST(InstanceLock, SecondKitInitFailsWhileTheLockIsHeld) {
    const std::string path = ::testing::TempDir() + "kelmora_kit_init.lock";
    std::string message;
    kit::InstanceLock other_copy;
    ASSERT_EQ(other_copy.acquire(path, message), 0) << message;
    kit::headless::Options options;
    options.instance_lock = true;
    options.instance_lock_path = path;
    kit::headless::use(options);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Kit_Init(), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("already running"), std::string::npos);
    other_copy.release();
    EXPECT_EQ(Kit_Init(), 0);
    Kit_End();
}

TEST(KeyMap, PhysicalKeysMapToTheirCodes) {
    struct Case {
        SDL_Scancode scancode;
        int code;
    };
    const Case cases[] = {
        {SDL_SCANCODE_RETURN, 0x1C},    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_UP, 0xC8},        {SDL_SCANCODE_DOWN, 0xD0},     {SDL_SCANCODE_KP_MINUS, 0x4A},
        {SDL_SCANCODE_MINUS, 0x0C},     {SDL_SCANCODE_KP_PLUS, 0x4E},  {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_DELETE, 0xD3},    {SDL_SCANCODE_1, 0x02},        {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_KP_0, 0x52},      {SDL_SCANCODE_KP_7, 0x47},     {SDL_SCANCODE_KP_3, 0x51},
        {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_RSHIFT, 0x36},   {SDL_SCANCODE_C, 0x2E},
        {SDL_SCANCODE_KP_PERIOD, 0},    {SDL_SCANCODE_F4, 0},          {SDL_SCANCODE_A, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::key_code_of(c.scancode), c.code) << c.scancode;
}

}  // namespace
