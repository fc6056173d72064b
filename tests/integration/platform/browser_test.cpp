// The browser launcher with real processes: the program named by
// PENWICK_BROWSER, and the desktop's default handler of https addresses.
#include "platform/browser.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace penwick::platform {
namespace {

namespace fs = std::filesystem;

const std::string ADDRESS = "https://127.0.0.1:8443/idp/authorize?state=abc&scope=openid%20email";

class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/penwick-browser.XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        folder = dir;
    }
    void TearDown() override {
        ::unsetenv("PENWICK_BROWSER");
        fs::remove_all(folder);
    }
    // A browser program: a shell script with this body.
    std::string program(const std::string& name, const std::string& body) {
        const std::string path = (folder / name).string();
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::string text_of(const std::string& name) {
        std::ifstream in(folder / name);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path folder;
};

TEST_F(Browser, ANamedProgramThatCannotStartOrEndsBadlyIsAFailure) {
    struct Row {
        std::string name;
        std::string body;   // empty: the program does not exist
        std::string error;  // after the program's path
    };
    const Row rows[] = {
        {"missing", "", ": No such file or directory"},
        {"exits", "exit 3", " exited with status 3"},
        {"killed", "kill -TERM $$", " was ended by signal 15 (Terminated)"},
    };
    for (const auto& row : rows) {
        const std::string path = row.body.empty() ? (folder / row.name).string() : program(row.name, row.body);
        ::setenv("PENWICK_BROWSER", path.c_str(), 1);
        auto opened = open_in_browser(ADDRESS);
        ASSERT_FALSE(opened) << row.name;
        const std::string expected = (row.body.empty() ? "cannot start " + path : path) + row.error;
        EXPECT_EQ(opened.error(), expected) << row.name;
    }
}

TEST_F(Browser, ANamedProgramThatHandsOnOrKeepsRunningIsStarted) {
    // The address arrives as the one argument, unchanged.
    ::setenv("PENWICK_BROWSER", program("hands-on", "printf '%s' \"$1\" > \"$(dirname \"$0\")/got\"").c_str(), 1);
    ASSERT_TRUE(open_in_browser(ADDRESS));
    EXPECT_EQ(text_of("got"), ADDRESS);
    // A browser that came up is still running when the launcher returns.
    ::setenv("PENWICK_BROWSER", program("stays", "exec sleep 3 </dev/null >/dev/null 2>&1").c_str(), 1);
    EXPECT_TRUE(open_in_browser(ADDRESS));
}

// The default browser is the desktop's handler of https addresses: its
// entry and the choice of it live under the XDG folders, which GLib reads
// once per process (each case runs in a process of its own).
TEST_F(Browser, TheDefaultBrowserIsCheckedLikeANamedOne) {
    fs::create_directories(folder / "data/applications");
    fs::create_directories(folder / "config");
    const std::string browser = program("default-browser", "printf '%s' \"$1\" > \"$(dirname \"$0\")/got\"; exit 4");
    std::ofstream(folder / "data/applications/penwick-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" << browser
        << " %u\nMimeType=x-scheme-handler/https;\n";
    std::ofstream(folder / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=penwick-test-browser.desktop\n";
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::unsetenv("PENWICK_BROWSER");
    auto opened = open_in_browser(ADDRESS);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Test Browser exited with status 4");
    EXPECT_EQ(text_of("got"), ADDRESS);
}

}  // namespace
}  // namespace penwick::platform
