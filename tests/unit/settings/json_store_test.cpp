// The JSON store on Linux: the sweep of temporary files that killed saves
// left, saves killed mid-write, folder permissions and the XDG folders.
#include "platform/json_store.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#include "base/json.hpp"
#include "platform/app_dirs.hpp"
#include "settings/settings.hpp"
#include "temp_folder.hpp"

namespace penwick::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

TEST(JsonStore, OpeningRemovesTheTemporaryFilesOfKilledSaves) {
    TempFolder temp;
    temp.write("store.json", R"({"k": 1})");
    for (const char* name : {".store.json.a1B2c3", ".store.json.zzzzzz"}) temp.write(name, "{\"half");
    // Not ours: another store's, a longer name, a folder of the same shape.
    for (const char* name : {".other.json.a1B2c3", ".store.json.a1B2c3d", "store.json.a1B2c3"}) temp.write(name, "x");
    fs::create_directory(temp.path() / ".store.json.dir123");
    // A save in progress in another process holds the lock on its file.
    temp.write(".store.json.locked", "{");
    const pid_t holder = ::fork();
    if (holder == 0) {
        int fd = ::open((temp.path() / ".store.json.locked").c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        ::pause();
        ::_exit(0);
    }
    for (int i = 0; i < 200; ++i) {
        int fd = ::open((temp.path() / ".store.json.locked").c_str(), O_RDONLY);
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        if (held) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    auto store = JsonStoreFolder(temp.path()).open("store.json");
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(store->get("k"), Json(1));
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp.path())) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"store.json", ".other.json.a1B2c3", ".store.json.a1B2c3d",
                                           "store.json.a1B2c3", ".store.json.dir123", ".store.json.locked"}));
}

// Saves killed at random moments: the file always reads, and the next open
// leaves at most the file of a save that is still running (none here).
TEST(JsonStore, SavesKilledMidWriteLeaveNothingAfterTheNextOpen) {
    TempFolder temp;
    const int kills = std::getenv("PENWICK_KILL_COUNT") ? std::atoi(std::getenv("PENWICK_KILL_COUNT")) : 40;
    for (int i = 0; i < kills; ++i) {
        const pid_t saver = ::fork();
        if (saver == 0) {
            auto store = JsonStoreFolder(temp.path()).open("store.json");
            if (!store) ::_exit(1);
            for (int n = 0;; ++n) {
                store->set("n", n);
                store->set("pad", std::string(64 * 1024, 'p'));
                (void)store->save();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + (i * 7919) % 8000));
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);
    }
    auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(temp.path())) found.insert(entry.path().filename().string());
        return found;
    };
    const auto before = names();
    RecordProperty("left_behind", static_cast<int>(before.size()) - static_cast<int>(before.count("store.json")));
    auto store = JsonStoreFolder(temp.path()).open("store.json");
    ASSERT_TRUE(store) << store.error();
    EXPECT_LE(names().size(), 1u);
    ASSERT_TRUE(store->save());
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

TEST(JsonNesting, CountsOnlyBracketsOutsideStrings) {
    struct Case {
        const char* text;
        std::size_t limit;
        bool deeper;
    };
    for (const Case& c :
         {Case{"", 0, false}, Case{"[]", 1, false}, Case{"[[]]", 1, true}, Case{"{\"a\":[1]}", 2, false},
          Case{"{\"a\":[1]}", 1, true}, Case{"[][][]", 1, false}, Case{"[\"[[[{{\"]", 1, false},
          Case{"[\"\\\"[[\"]", 1, false}, Case{"[\"\\\\\",[]]", 1, true}, Case{"]]][[", 1, true}}) {
        EXPECT_EQ(json_nested_deeper_than(c.text, c.limit), c.deeper) << c.text << " limit " << c.limit;
    }
}

TEST(JsonStore, FileNestedTooDeeplyFailsToOpenAndStaysAsItWas) {
    const auto nested = [](std::size_t levels) {
        return "{\"k\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    {
        TempFolder temp;
        temp.write("store.json", nested(MAX_JSON_DEPTH));
        auto store = JsonStoreFolder(temp.path()).open("store.json");
        ASSERT_TRUE(store) << store.error();
        ASSERT_TRUE(store->save());
    }
    for (const std::size_t levels : {MAX_JSON_DEPTH + 1, std::size_t{400'000}}) {  // under the size bound
        TempFolder temp;
        temp.write("store.json", nested(levels));
        auto store = JsonStoreFolder(temp.path()).open("store.json");
        ASSERT_FALSE(store) << levels;
        EXPECT_NE(store.error().find("nest deeper than"), std::string::npos) << store.error();
        EXPECT_EQ(temp.read("store.json"), nested(levels));
    }
}

// Only a regular file of a sane size is read: a FIFO would hold the opener
// until somebody writes to it, a device or a sparse file of a gigabyte would
// be read for ever. Each fails at once, as unreadable content does: the
// settings load their defaults and a save leaves the thing where it is.
TEST(JsonStore, AnythingButARegularFileOfASaneSizeFailsAtOnceAndStays) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* cause;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "it is not a regular file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "it is not a regular file"},
        {"a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "it is not a regular file"},
        {"a sparse file of 1 GiB",
         [](const fs::path& p) {
             const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0644);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
             ::close(fd);
         },
         "it holds more than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const fs::path file = temp.path() / "settings.json";
        c.make(file);
        const auto kind = fs::symlink_status(file).type();
        const JsonStoreFolder stores(temp.path());
        auto store = stores.open("settings.json");
        ASSERT_FALSE(store);
        EXPECT_EQ(store.error(), "Could not read " + file.string() + ": " + c.cause);
        EXPECT_EQ(settings::load_settings(stores), settings::default_settings());
        auto saved = settings::save_settings(stores, settings::default_settings());
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), store.error());
        EXPECT_EQ(fs::symlink_status(file).type(), kind);
    }
}

TEST(JsonStore, FolderBelowAFileFailsToOpenWithText) {
    TempFolder temp;
    temp.write("blocker", "a file where the folder should be");
    auto store = JsonStoreFolder(temp.path() / "blocker" / "sub").open("store.json");
    ASSERT_FALSE(store);
    EXPECT_NE(store.error().find("Not a directory"), std::string::npos) << store.error();
}

// When the test runs as root (as CI does), the unprivileged user "nobody"
// stands in: root ignores folder permissions.
constexpr uid_t UNPRIVILEGED = 65534;

// Runs `work` in a child process that, under root, first becomes
// UNPRIVILEGED. Answers what `work` wrote, or why the child failed.
template <class Work>
std::string as_unprivileged_user(Work work) {
    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::geteuid() == 0 && (::setgid(UNPRIVILEGED) != 0 || ::setuid(UNPRIVILEGED) != 0)) ::_exit(2);
        const std::string text = work();
        const ssize_t written = ::write(out[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed: " + std::to_string(status);
    return text;
}

TEST(JsonStore, SaveIntoAReadOnlyFolderFailsAndKeepsTheOldFile) {
    TempFolder temp;
    temp.write("store.json", "{\"k\": 1}");
    auto store = JsonStoreFolder(temp.path()).open("store.json");
    ASSERT_TRUE(store) << store.error();
    store->set("k", 2);
    // The saving user owns the folder: only its mode keeps the save out.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(temp.path().c_str(), UNPRIVILEGED, UNPRIVILEGED), 0);
    }
    const auto save = [&]() -> std::string {
        auto saved = store->save();
        return saved ? "saved" : saved.error();
    };
    ::chmod(temp.path().c_str(), 0555);
    const std::string error = as_unprivileged_user(save);
    ::chmod(temp.path().c_str(), 0755);
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    EXPECT_EQ(temp.read("store.json"), "{\"k\": 1}");
    // Writable again, the same save goes through.
    EXPECT_EQ(as_unprivileged_user(save), "saved");
}

// A save on a full disk: the folder is a tiny tmpfs, mounted in a mount
// namespace of a child process (root only, as CI runs) so nothing is seen
// outside it.
TEST(JsonStore, SaveOnAFullDiskFailsAndKeepsTheOldFile) {
    const auto file_text = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    TempFolder temp;
    const fs::path disk = temp.path() / "disk";
    fs::create_directory(disk);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        const auto report = [&](const std::string& text) {
            (void)!::write(out[1], text.data(), text.size());
            ::_exit(0);
        };
        if (::unshare(CLONE_NEWNS) != 0) report("skip: no mount namespace (not root)");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
            report("skip: no tmpfs mount");
        const JsonStoreFolder stores(disk);
        auto store = stores.open("store.json");
        store->set("k", "old");
        if (!store->save()) report("the first save failed");
        const std::string old = file_text(disk / "store.json");
        // Fill the disk to its last byte.
        const int filler = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'f');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
        store->set("k", std::string(16 * 1024, 'n'));
        auto saved = store->save();
        std::string text = saved ? "saved on a full disk" : saved.error();
        if (file_text(disk / "store.json") != old) text += "; the old file changed";
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(disk)) ++files;
        if (files != 2) text += "; " + std::to_string(files) + " files in the folder";
        // With room again, the same save goes through.
        fs::remove(disk / "filler");
        if (!store->save()) text += "; no save once there was room";
        report(text);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    if (text.starts_with("skip: ")) GTEST_SKIP() << text;
    EXPECT_EQ(text, "Could not save " + (disk / "store.json").string() + ": writing: No space left on device");
}

TEST(AppDirs, FollowXdgVariablesAndFallBackToHome) {
    const char* saved_data = std::getenv("XDG_DATA_HOME");
    const char* saved_state = std::getenv("XDG_STATE_HOME");
    const char* saved_home = std::getenv("HOME");
    const std::string data = saved_data ? saved_data : "", state = saved_state ? saved_state : "",
                      home = saved_home ? saved_home : "";

    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_DATA_HOME", "/data", 1);
    ::setenv("XDG_STATE_HOME", "relative/ignored", 1);
    EXPECT_EQ(app_data_dir(), fs::path("/data/app.penwick.main"));
    EXPECT_EQ(app_log_dir(), fs::path("/home/someone/.local/state/app.penwick.main"));
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(app_data_dir(), fs::path("/home/someone/.local/share/app.penwick.main"));

    const auto restore = [](const char* name, const char* was, const std::string& value) {
        if (was)
            ::setenv(name, value.c_str(), 1);
        else
            ::unsetenv(name);
    };
    restore("XDG_DATA_HOME", saved_data, data);
    restore("XDG_STATE_HOME", saved_state, state);
    restore("HOME", saved_home, home);
}

}  // namespace
}  // namespace penwick::platform
