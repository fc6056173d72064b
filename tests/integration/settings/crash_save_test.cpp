// Kills processes that save the settings over and over at random moments and
// checks that the file left behind always decodes to one of the saved records.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "settings/settings.hpp"
#include "temp_folder.hpp"

namespace penwick::settings {
namespace {

using namespace std::chrono;

TEST(CrashSave, KilledAtRandomMomentsTheFileAlwaysDecodes) {
    // Records of different lengths, large enough that a write takes a while.
    const AppSettings records[] = {
        {"CommandOrControl+Alt+KeyK", "https://" + std::string(20000, 'a') + ".example", "dark"},
        {"Alt+F5", "https://b.example", "light"},
    };
    // Several savers at once, each on its own folder: saves wait on the disk,
    // so running them side by side keeps the test short.
    constexpr int LANES = 4;
    testing::TempFolder temp;
    std::vector<platform::JsonStoreFolder> folders;
    for (int lane = 0; lane < LANES; ++lane) {
        folders.emplace_back(temp.path() / std::to_string(lane));
        ASSERT_TRUE(save_settings(folders.back(), records[0]));
    }

    // Kill within a span of a few saves, whatever this disk's speed.
    const auto start = steady_clock::now();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(save_settings(folders[0], records[i % 2]));
    const auto per_save = duration_cast<microseconds>(steady_clock::now() - start) / 10;
    const long span_us = std::max<long>(2000, 4 * per_save.count());

    auto* saves = static_cast<std::atomic<long>*>(
        ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(saves, MAP_FAILED);
    new (saves) std::atomic<long>(0);

    std::mt19937 random(12345);
    std::uniform_int_distribution<long> delay_us(0, span_us);
    int kills = 0;
    while (saves->load() < 1000 || kills < 200) {
        std::vector<std::pair<long, pid_t>> children;  // kill time, process
        for (int lane = 0; lane < LANES; ++lane) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                for (long i = lane;; ++i) {
                    if (!save_settings(folders[lane], records[i % 2])) ::_exit(2);
                    saves->fetch_add(1);
                }
            }
            children.emplace_back(delay_us(random), child);
        }
        const auto forked = steady_clock::now();
        std::sort(children.begin(), children.end());
        for (auto [at, child] : children) {
            std::this_thread::sleep_until(forked + microseconds(at));
            ::kill(child, SIGKILL);
        }
        for (auto [at, child] : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << "a saving process failed on its own";
            ++kills;
        }
        for (const auto& folder : folders) {
            auto store = folder.open(SETTINGS_FILE);
            ASSERT_TRUE(store) << "after " << kills << " kills: " << store.error();
            auto value = store->get(SETTINGS_KEY);
            ASSERT_TRUE(value) << "after " << kills << " kills";
            auto decoded = decode_settings(*value);
            ASSERT_TRUE(decoded) << "after " << kills << " kills: " << decoded.error();
            EXPECT_TRUE(*decoded == records[0] || *decoded == records[1]);
        }
    }
    std::printf("%ld saves, %d kills\n", saves->load(), kills);
    ::munmap(saves, sizeof(std::atomic<long>));
}

}  // namespace
}  // namespace penwick::settings
