// The single-instance lock and the scancode table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "headless_fixture.h"
#include "kit/backend/keymap.h"
#include "kit/instance_lock.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A uid that owns nothing here, for files planted by "another user".
constexpr uid_t other_user = 54321;

// A fresh folder of ours, mode 0700, removed at the end of the test; its
// paths as strings, as the lock takes them.
class LockFolder {
public:
    // The result is a string path inside the folder; nothing is created.
    std::string operator/(const std::string& name) const { return (folder_.path() / name).string(); }
    std::string path() const { return folder_.path().string(); }

private:
    support::TempFolder folder_;
};

// The lock file lock_path_in chooses among places; "" when it chooses none.
std::string lock_path_in(const kit::LockPlaces& places) {
    // The reason text is dropped; only the chosen path is compared.
    std::string why;
    const std::optional<kit::LockPath> place = kit::lock_path_in(places, why);
    return place ? place->path : std::string();
}

// When no place is chosen, the reason text is returned in place of a path, so a failing check
// prints why.
std::string lock_path_of_environment() {
    std::string why;
    const std::optional<kit::LockPath> place = kit::default_lock_path(why);
    return place ? place->path : why;
}

// The permission bits, including setuid, setgid and sticky, are masked with 07777. A failed stat
// gives 0, which no expected mode equals.
mode_t mode_of(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The first acquire creates the file with mode 0600. The second object is refused with "already
// running" in its message. After release, that same refused object can take the lock, so a refusal
// leaves it usable.
TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    LockFolder folder;
    const std::string path = folder / "kelmora.lock";
    std::string message;
    kit::InstanceLock first;
    ASSERT_EQ(first.acquire(path, message), kit::LockOutcome::held) << message;
    EXPECT_EQ(mode_of(path), 0600u);
    kit::InstanceLock second;
    EXPECT_EQ(second.acquire(path, message), kit::LockOutcome::refused);
    EXPECT_NE(message.find("already running"), std::string::npos) << message;
    first.release();
    EXPECT_EQ(second.acquire(path, message), kit::LockOutcome::held) << message;
}

// This depends on the test's own environment. When no path is chosen, the reason text is checked
// instead and fails with it printed. The rfind check holds only when the path ends in ".lock".
TEST(InstanceLock, DefaultFileIsPerUser) {
    const std::string path = lock_path_of_environment();
    EXPECT_TRUE(path.find("/kelmora") != std::string::npos) << path;
    EXPECT_EQ(path.rfind(".lock"), path.size() - 5) << path;
}

// The folder does not exist. Any outcome but held passes, but the message must name that folder.
TEST(InstanceLock, UnwritablePlaceIsAnError) {
    std::string message;
    kit::InstanceLock lock;
    EXPECT_NE(lock.acquire("/nonexistent-dir/kelmora.lock", message), kit::LockOutcome::held);
    EXPECT_NE(message.find("/nonexistent-dir"), std::string::npos) << message;
}

// A lock place that another user could hold or swap: plant makes it in a
// fresh folder of ours; file names the lock file the message must name, or
// is empty when the message must name the folder.
struct Refusal {
    const char* name;
    void (*plant)(const LockFolder& folder);
    const char* file;
};

// Each refusal must name its place and must not be worded as another running copy, because these
// refusals are about the place, not about a holder.
void expect_refused_by_name(const Refusal& refusal) {
    SCOPED_TRACE(refusal.name);
    LockFolder folder;
    refusal.plant(folder);
    std::string message;
    kit::InstanceLock lock;
    EXPECT_NE(lock.acquire(folder / "kelmora.lock", message), kit::LockOutcome::held);
    // When the message must name the folder, a space follows its path. The folder's own path then
    // matches, while a path inside it, such as folder/kelmora.lock, does not.
    const std::string named = refusal.file[0] != 0 ? folder / refusal.file : folder.path() + " ";
    EXPECT_NE(message.find(named), std::string::npos) << message;
    EXPECT_EQ(message.find("already running"), std::string::npos) << message;
    ::chmod(folder.path().c_str(), 0700);  // so that it can be removed
}

// Write access for the group is refused just like write access for all. The symbolic link points
// to a name that does not exist.
TEST(InstanceLock, PlacesOthersCanReachAreRefusedByName) {
    const Refusal refusals[] = {
        {"folder writable by others", [](const LockFolder& f) { ::chmod(f.path().c_str(), 0777); }, ""},
        {"folder writable by its group", [](const LockFolder& f) { ::chmod(f.path().c_str(), 0770); }, ""},
        {"lock file a symbolic link",
         [](const LockFolder& f) { fs::create_symlink(f / "elsewhere", f / "kelmora.lock"); }, "kelmora.lock"},
        {"lock file a folder", [](const LockFolder& f) { fs::create_directory(f / "kelmora.lock"); }, "kelmora.lock"},
    };
    for (const Refusal& refusal : refusals) expect_refused_by_name(refusal);
}

// Both places are planted by chown to a uid that owns nothing here, which only root may do.
TEST(InstanceLock, PlacesOfAnotherUserAreRefusedByName) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's files needs root (chown)";
    const Refusal refusals[] = {
        // The squat: another user made the lock file first (and may hold it).
        {"lock file of another user",
         [](const LockFolder& f) {
             // The file is created and closed at once; only its owner matters to the refusal.
             const std::string lock = f / "kelmora.lock";
             ::close(::open(lock.c_str(), O_CREAT | O_WRONLY, 0666));
             ASSERT_EQ(::chown(lock.c_str(), other_user, other_user), 0);
         },
         "kelmora.lock"},
        {"folder of another user",
         [](const LockFolder& f) { ASSERT_EQ(::chown(f.path().c_str(), other_user, other_user), 0); }, ""},
    };
    for (const Refusal& refusal : refusals) expect_refused_by_name(refusal);
}

// The places are {runtime, cache, home}, and an empty cache means home/.cache is used. The runtime
// folder serves only while it is an absolute, existing folder with mode 0700 and no write access
// for others. Its mode is restored before the later checks. The root-only check runs last, so a
// skip keeps the earlier results.
TEST(InstanceLock, RuntimeFolderServesOnlyWhenItIsOursAlone) {
    LockFolder runtime;
    LockFolder home;
    const std::string runtime_lock = runtime / "kelmora.lock";
    const std::string home_lock = home / ".cache/kelmora/kelmora.lock";
    EXPECT_EQ(lock_path_in({runtime.path(), "", home.path()}), runtime_lock);

    ASSERT_EQ(::chmod(runtime.path().c_str(), 0777), 0);
    EXPECT_EQ(lock_path_in({runtime.path(), "", home.path()}), home_lock);
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);

    EXPECT_EQ(lock_path_in({"relative/runtime", "", home.path()}), home_lock);
    EXPECT_EQ(lock_path_in({runtime / "missing", "", home.path()}), home_lock);
    if (::geteuid() != 0) GTEST_SKIP() << "a runtime folder of another user needs root (chown)";
    ASSERT_EQ(::chown(runtime.path().c_str(), other_user, other_user), 0);
    EXPECT_EQ(lock_path_in({runtime.path(), "", home.path()}), home_lock);
}

TEST(InstanceLock, FallbackFolderIsMadeOursAlone) {
    LockFolder home;
    // With no runtime folder, lock_path_in makes the cache folder and its kelmora folder, each
    // with mode 0700.
    const std::string cache_lock = lock_path_in({"", home / "cache", home.path()});
    EXPECT_EQ(cache_lock, home / "cache/kelmora/kelmora.lock");
    EXPECT_EQ(mode_of(home / "cache/kelmora"), 0700u);
    EXPECT_EQ(mode_of(home / "cache"), 0700u);

    // A relative cache folder is not taken; home/.cache is.
    const std::string home_lock = lock_path_in({"", "relative/cache", home.path()});
    EXPECT_EQ(home_lock, home / ".cache/kelmora/kelmora.lock");
    EXPECT_EQ(mode_of(home / ".cache/kelmora"), 0700u);

    // The folders just made must pass the lock's own checks, so acquiring there succeeds.
    std::string message;
    kit::InstanceLock lock;
    EXPECT_EQ(lock.acquire(home_lock, message), kit::LockOutcome::held) << message;
}

// instance_lock_path points Kit_Init at this test's lock. The failed start leaves nothing running:
// once the other copy releases, the same options start the kit.
TEST(InstanceLock, SecondKitInitFailsWhileTheLockIsHeld) {
    LockFolder folder;
    const std::string path = folder / "kelmora.lock";
    std::string message;
    kit::InstanceLock other_copy;
    ASSERT_EQ(other_copy.acquire(path, message), kit::LockOutcome::held) << message;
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

// A scancode without a code in the table maps to 0. The numpad keys and the main-keyboard keys of
// the same sign must map to different codes.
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
    // On failure, the scancode is printed as its number.
    for (const Case& c : cases) EXPECT_EQ(kit::key_code_of(c.scancode), c.code) << c.scancode;
}

}  // namespace
