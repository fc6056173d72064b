// The real program: how it starts and how it ends when it cannot run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_command.hpp"
#include "support/system_tray.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::stringstream content;
    content << std::ifstream(path, std::ios::binary).rdbuf();
    return content.str();
}

class AppStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir = fs::temp_directory_path() / ("penwick-app-" + std::to_string(random()));
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "state");
        app = dir / "bin" / "penwick";
        fs::copy_file(PENWICK_EXECUTABLE, app);
    }
    void TearDown() override {
        // A program a failed assertion left running would keep CTest waiting
        // on its output and hold the hotkey and the tray the next tests take.
        for (pid_t child : started)
            if (waitpid(child, nullptr, WNOHANG) == 0) {
                kill(child, SIGTERM);
                waitpid(child, nullptr, 0);
            }
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // The environment of the run: this one with the data and log folders of the test.
    std::vector<std::string> environment(bool with_display) {
        std::vector<std::string> env;
        for (char** entry = environ; *entry; ++entry) {
            std::string text = *entry;
            if (text.rfind("XDG_DATA_HOME=", 0) == 0 || text.rfind("XDG_STATE_HOME=", 0) == 0) continue;
            if (!with_display && text.rfind("DISPLAY=", 0) == 0) continue;
            env.push_back(text);
        }
        env.push_back("XDG_DATA_HOME=" + (dir / "data").string());
        env.push_back("XDG_STATE_HOME=" + (dir / "state").string());
        env.push_back("PENWICK_NO_CRASH_DIALOG=1");
        for (const auto& entry : extra_environment) env.push_back(entry);
        return env;
    }

    pid_t start(bool with_display) {
        auto env = environment(with_display);
        std::vector<char*> envp;
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string path = app.string();
        char* argv[] = {path.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child = 0;
        EXPECT_EQ(posix_spawn(&child, path.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        if (child > 0) started.push_back(child);
        return child;
    }

    // Ends the run, failing when it takes longer than `limit`; -1 when it had to be killed.
    static int wait_for_end(pid_t child, std::chrono::seconds limit) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    fs::path dir;
    fs::path app;
    std::vector<std::string> extra_environment;
    std::vector<pid_t> started;  // every program start() started
};

TEST_F(AppStartTest, WithoutADisplayTheRunFailureIsReportedAndEndsWith101) {
    pid_t child = start(false);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    const auto log = read_file(dir / "bin" / "penwick-crash.log");
    EXPECT_EQ(log.rfind("Penwick crashed:\npanicked at ", 0), 0u) << log;
    EXPECT_NE(log.find(":\nrunning the application failed; check penwick-crash.log next to the executable: "),
              std::string::npos)
        << log;
    EXPECT_EQ(log.back(), '\n');
}

TEST_F(AppStartTest, WithoutASettingsFileItStartsInTheBackgroundWithNoWindowShown) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
    pid_t child = start(true);

    // The panel window exists once the loop runs; wait for it.
    // Windows of the program, by their class name (not every window carries a process id).
    const std::string panel_search = "xdotool search --classname '^penwick$' 2>/dev/null";
    std::string panel;
    for (int i = 0; i < 150 && panel.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        panel = run_command(panel_search);
    }
    EXPECT_FALSE(panel.empty()) << "the panel window was never created";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // set-up has run

    EXPECT_EQ(run_command("xdotool search --onlyvisible --classname '^penwick$' 2>/dev/null"), "")
        << "a window of the program is visible";
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the program ended";
    EXPECT_FALSE(fs::exists(dir / "data" / "app.penwick.main" / "settings.json")) << "start-up wrote the settings";
    EXPECT_TRUE(fs::exists(dir / "state" / "app.penwick.main" / "penwick.log"));
    EXPECT_FALSE(fs::exists(dir / "bin" / "penwick-crash.log")) << read_file(dir / "bin" / "penwick-crash.log");

    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

// The web engine installs fatal-signal handlers of its own when the page
// first posts a message; a stack overflow afterwards, on the main thread or on
// a worker, is still logged (the test switch overflows a stack at the page's
// first call).
TEST_F(AppStartTest, AStackOverflowWhileThePageIsUpIsLoggedAndEndsWith101) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    for (const char* fault : {"main-stack-overflow", "worker-stack-overflow"}) {
        SCOPED_TRACE(fault);
        fs::remove(dir / "bin" / "penwick-crash.log");
        extra_environment = {std::string("PENWICK_FORCE_FAULT=") + fault};
        EXPECT_EQ(wait_for_end(start(true), std::chrono::seconds(120)), 101) << read_file(dir / "err.txt");
        const auto log = read_file(dir / "bin" / "penwick-crash.log");
        EXPECT_TRUE(
            log.starts_with("Penwick crashed:\npanicked at <unknown>:0:0:\nfatal signal SIGSEGV (11) at address 0x"))
            << log;
        EXPECT_TRUE(log.ends_with("\n")) << log;
    }
}

// With a system tray the icon docks, the panel is built, and a normal start
// prints no GLib critical: re-creating a docked status icon's
// window made GDK print one in most starts. The symbolic icon is drawn from
// its pre-encoded PNG: no SVG renderer (librsvg, megabytes) is loaded. The
// web process runs the page's scripts without the optimising compilers.
TEST_F(AppStartTest, WithASystemTrayTheIconDocksAndNoCriticalIsPrinted) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    if (std::system("command -v trayer >/dev/null && command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "needs trayer and xdotool";
    penwick::testing::SystemTray tray;
    ASSERT_TRUE(tray.running());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the tray takes its selection

    pid_t child = start(true);
    const std::string panel_search = "xdotool search --classname '^penwick$' 2>/dev/null";
    bool docked = false;
    for (int i = 0; i < 300 && !docked; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        docked = !penwick::testing::tray_icon().empty();
    }
    EXPECT_TRUE(docked) << "the tray icon never docked";
    std::string panel;
    for (int i = 0; i < 150 && panel.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        panel = run_command(panel_search);
    }
    EXPECT_FALSE(panel.empty()) << "the panel window was never created";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the program ended";
    const auto errors = read_file(dir / "err.txt");
    EXPECT_EQ(errors.find("CRITICAL"), std::string::npos) << errors;
    EXPECT_EQ(read_file("/proc/" + std::to_string(child) + "/maps").find("librsvg"), std::string::npos)
        << "drawing the tray icon loaded an SVG renderer";
    // The panel's web process starts once its page begins to load, which a
    // busy machine may put off for seconds after the window exists.
    const std::string web_process_search =
        "pgrep -P " + std::to_string(child) + " -f WebKitWebProcess | head -n 1 | tr -d '\\n'";
    std::string web_process;
    for (int i = 0; i < 300 && web_process.empty(); ++i) {
        web_process = run_command(web_process_search);
        if (web_process.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(web_process.empty()) << "the panel has no web process";
    auto environment = read_file("/proc/" + web_process + "/environ");
    std::replace(environment.begin(), environment.end(), '\0', '\n');
    EXPECT_NE(("\n" + environment).find("\nJSC_useDFGJIT=false\n"), std::string::npos)
        << "the web process runs with the optimising compilers";
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

}  // namespace
