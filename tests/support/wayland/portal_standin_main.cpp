// The stand-in portal backend (portal_standin.hpp) as a program of its own,
// for the shell tests in a Wayland test session:
//
//   portal_standin FOLDER
//
// starts the real xdg-desktop-portal on the session bus with only the
// stand-in among its backends (their files in FOLDER), writes "ready", then
// writes each line of its log as it is asked ("bind SESSION ID TRIGGER",
// "close SESSION"). A line "press TOKEN" on its standard input activates the
// shortcut with that activation token. At the end of its input it ends, and
// the portal with it.
#include <cstdio>
#include <iostream>
#include <string>

#include "support/wayland/portal_standin.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: portal_standin FOLDER\n");
        return 2;
    }
    penwick::testing::PortalStandin standin;
    standin.on_record([](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    penwick::testing::Child portal;
    if (standin.error().empty()) portal = standin.start_portal(argv[1]);
    if (!standin.error().empty()) {
        std::fprintf(stderr, "portal_standin: %s\n", standin.error().c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        if (line.starts_with("press "))
            standin.press(line.substr(6));
        else
            std::fprintf(stderr, "portal_standin: unknown command '%s'\n", line.c_str());
    }
    return 0;
}
