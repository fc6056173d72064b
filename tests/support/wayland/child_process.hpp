// A child process of a test, ended and waited for when the value goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace penwick::testing {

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

}  // namespace penwick::testing
