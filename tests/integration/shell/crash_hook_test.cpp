// Runs the crash probe from a folder of its own, so the crash log next to it
// is the test's, and checks what the log gains and how the process ends.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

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

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ProbeRun {
    int exit_code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
    std::string log;  // the crash log, empty when none was written
};

std::string read_file(const fs::path& path) {
    std::stringstream content;
    content << std::ifstream(path, std::ios::binary).rdbuf();
    return content.str();
}

// The crash texts the probe announced, one a line, with their newlines restored.
std::vector<std::string> announced(const std::string& out) {
    std::vector<std::string> texts;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Penwick crashed:", 0) != 0) continue;
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
                text += '\n';
                ++i;
            } else {
                text += line[i];
            }
        }
        texts.push_back(text);
    }
    return texts;
}

class CrashHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir = fs::temp_directory_path() / ("penwick-crash-" + std::to_string(random()));
        fs::create_directories(dir);
        probe = dir / "crash_probe";
        fs::copy_file(SHELL_CRASH_PROBE, probe);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    ProbeRun run(const std::string& mode) {
        const auto out = dir / "out.txt";
        const std::string command = "PENWICK_NO_CRASH_DIALOG=1 '" + probe.string() + "' " + mode + " >'" +
                                    out.string() + "' 2>'" + (dir / "err.txt").string() + "'";
        const int status = std::system(command.c_str());
        ProbeRun result;
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = read_file(out);
        result.err = read_file(dir / "err.txt");
        result.log = read_file(dir / "penwick-crash.log");
        return result;
    }

    fs::path dir;
    fs::path probe;
};

TEST_F(CrashHookTest, AFatalErrorOnTheMainThreadIsLoggedAndEndsWith101) {
    auto result = run("main-fatal");
    EXPECT_EQ(result.exit_code, 101);
    auto texts = announced(result.out);
    ASSERT_EQ(texts.size(), 1u) << result.out;
    EXPECT_EQ(result.log, texts[0] + "\n");
    EXPECT_NE(result.log.find(":\nforced failure on the main thread\n"), std::string::npos);
}

// A message built from an answer that echoed a token: the token is in
// neither the log nor standard error.
TEST_F(CrashHookTest, ATokenInTheMessageIsLoggedAsTheMarker) {
    auto result = run("secret-fatal");
    EXPECT_EQ(result.exit_code, 101);
    auto texts = announced(result.out);
    ASSERT_EQ(texts.size(), 1u) << result.out;
    EXPECT_EQ(result.log, texts[0] + "\n");
    EXPECT_EQ(result.log.find("rt-crash-probe-0123456789"), std::string::npos) << result.log;
    EXPECT_EQ(result.err.find("rt-crash-probe-0123456789"), std::string::npos) << result.err;
}

TEST_F(CrashHookTest, TwoFatalErrorsAreAppendedOlderFirstAndEarlierRunsAreKept) {
    std::ofstream(dir / "penwick-crash.log") << "an earlier run\n";
    auto result = run("worker-then-main");
    EXPECT_EQ(result.exit_code, 101);
    auto texts = announced(result.out);
    ASSERT_EQ(texts.size(), 2u) << result.out;
    EXPECT_EQ(result.log, "an earlier run\n" + texts[0] + "\n" + texts[1] + "\n");
}

TEST_F(CrashHookTest, AFailureOffTheMainThreadEndsOnlyThatWork) {
    for (const char* mode : {"worker-fatal", "worker-uncaught"}) {
        fs::remove(dir / "penwick-crash.log");
        auto result = run(mode);
        EXPECT_EQ(result.exit_code, 0) << mode;
        EXPECT_NE(result.out.find("answer null"), std::string::npos) << mode << ": " << result.out;
        auto texts = announced(result.out);
        const std::string expected =
            texts.empty() ? "Penwick crashed:\npanicked at <unknown>:0:0:\nuncaught exception: thrown on a plain thread"
                          : texts[0];
        EXPECT_EQ(result.log, expected + "\n") << mode;
    }
}

TEST_F(CrashHookTest, UncaughtExceptionsAndFatalSignalsOnTheMainThreadEndWith101) {
    struct Case {
        const char* mode;
        std::string log;
    };
    const Case cases[] = {
        {"main-uncaught",
         "Penwick crashed:\npanicked at <unknown>:0:0:\nuncaught exception: thrown on the main thread\n"},
        {"segv", "Penwick crashed:\npanicked at <unknown>:0:0:\nfatal signal SIGSEGV (11) at address 0x0\n"},
    };
    for (const auto& c : cases) {
        fs::remove(dir / "penwick-crash.log");
        auto result = run(c.mode);
        EXPECT_EQ(result.exit_code, 101) << c.mode;
        EXPECT_EQ(result.log, c.log) << c.mode;
    }
}

// Every thread the program starts has an alternate signal stack, so a stack
// overflow off the main thread is reported rather than killing the process
// without a word.
TEST_F(CrashHookTest, AStackOverflowOnAWorkerThreadIsLoggedAndEndsWith101) {
    for (const char* mode : {"task-overflow", "thread-overflow"}) {
        fs::remove(dir / "penwick-crash.log");
        auto result = run(mode);
        EXPECT_EQ(result.exit_code, 101) << mode;
        EXPECT_TRUE(result.log.starts_with(
            "Penwick crashed:\npanicked at <unknown>:0:0:\nfatal signal SIGSEGV (11) at address 0x"))
            << mode << ": " << result.log;
        EXPECT_TRUE(result.log.ends_with("\n")) << mode;
    }
}

TEST_F(CrashHookTest, TheContextIsBuiltOnAn8MiBStackAndAFailedBuildEndsWith101) {
    auto built = run("context-stack");
    EXPECT_EQ(built.exit_code, 0);
    EXPECT_EQ(built.out, "stack 8388608\n");

    auto failed = run("context-fails");
    EXPECT_EQ(failed.exit_code, 101);
    auto texts = announced(failed.out);
    ASSERT_EQ(texts.size(), 1u) << failed.out;
    EXPECT_EQ(failed.log, texts[0] + "\n");
    EXPECT_EQ(failed.err, "error while running the application: the generated context failed during creation\n");
}

// The message box, under a display: shown even when the log cannot be
// written, and the failing thread waits until it is closed.
TEST_F(CrashHookTest, TheMessageBoxIsShownEvenWithoutALogAndHoldsTheThreadUntilClosed) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
    fs::create_directory(dir / "penwick-crash.log");  // a folder where the log would go

    const std::string probe_path = probe.string();
    char mode[] = "main-fatal";
    char* argv[] = {const_cast<char*>(probe_path.c_str()), mode, nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, probe_path.c_str(), nullptr, nullptr, argv, environ), 0);

    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        FILE* search = popen("xdotool search --onlyvisible --name '^Penwick - Crash$' 2>/dev/null", "r");
        char line[64] = {};
        if (search && std::fgets(line, sizeof(line), search)) window = line;
        if (search) pclose(search);
    }
    int status = 0;
    ASSERT_FALSE(window.empty()) << "no crash dialog appeared";
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the probe did not wait for the box";

    window.erase(window.find_last_not_of("\r\n") + 1);
    std::system(("xdotool windowactivate --sync " + window + " key Return >/dev/null 2>&1").c_str());
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the probe did not end after the box was closed";
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    EXPECT_TRUE(fs::is_directory(dir / "penwick-crash.log"));
}

}  // namespace
