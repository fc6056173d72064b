// A session bus of the test's own: a dbus-daemon started for the test
// program, its address put in DBUS_SESSION_BUS_ADDRESS before anything in
// the process opens the bus, so names the tests own (the trigger's, the
// portal's) meet no other program's.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace penwick::testing {

// A child process, ended and waited for when the value goes.
class Child {
public:
    Child() = default;
    // Starts `argv` with `extra_env` ("NAME=value") added; its standard output
    // goes to `stdout_fd` when one is given.
    static Child start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
                       int stdout_fd = -1) {
        Child child;
        child.pid_ = fork();
        if (child.pid_ == 0) {
            for (const auto& entry : extra_env) putenv(const_cast<char*>(entry.c_str()));
            if (stdout_fd >= 0) dup2(stdout_fd, 1);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        return child;
    }
    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    Child& operator=(Child&& other) noexcept {
        stop();
        pid_ = std::exchange(other.pid_, -1);
        return *this;
    }
    ~Child() { stop(); }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Starts the bus and sets DBUS_SESSION_BUS_ADDRESS; fails the test when it cannot.
inline Child start_private_session_bus() {
    int out[2];
    if (pipe(out) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    Child bus = Child::start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, out[1]);
    close(out[1]);
    std::string address;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') address += c;
    close(out[0]);
    if (address.empty()) {
        ADD_FAILURE() << "dbus-daemon gave no address";
        return bus;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return bus;
}

}  // namespace penwick::testing
