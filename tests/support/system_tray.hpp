#pragma once
// A system tray (trayer) on the test's display, and the program's tray icon
// as the X server shows it. Needs trayer and xwininfo.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "support/run_command.hpp"

extern char** environ;

namespace penwick::testing {

// A system tray at the screen's top right, ended with the object.
class SystemTray {
public:
    SystemTray() {
        const char* argv[] = {"trayer",  "--edge", "top",          "--align", "right",    "--widthtype", "pixel",
                              "--width", "100",    "--heighttype", "pixel",   "--height", "30",          nullptr};
        if (posix_spawnp(&pid_, "trayer", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    }
    ~SystemTray() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    SystemTray(const SystemTray&) = delete;
    SystemTray& operator=(const SystemTray&) = delete;
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

// "<id> <x> <y>" of the program's tray icon window once it is viewable, or
// empty.
inline std::string tray_icon() {
    std::istringstream tree(run_command("xwininfo -root -tree"));
    for (std::string line; std::getline(tree, line);) {
        if (line.find("(\"penwick-tray-") == std::string::npos) continue;
        std::istringstream words(line);
        std::string id;
        words >> id;
        auto info = run_command("xwininfo -id " + id);
        if (info.find("IsViewable") == std::string::npos) continue;
        int x = 0, y = 0;
        std::sscanf(info.substr(info.find("Absolute upper-left X:")).c_str(), "Absolute upper-left X: %d", &x);
        std::sscanf(info.substr(info.find("Absolute upper-left Y:")).c_str(), "Absolute upper-left Y: %d", &y);
        return id + " " + std::to_string(x) + " " + std::to_string(y);
    }
    return "";
}

}  // namespace penwick::testing
