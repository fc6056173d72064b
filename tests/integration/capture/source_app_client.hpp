#pragma once
// Starts the GTK source application and drives it over a pipe.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

extern char** environ;

namespace penwick::testing_support {

class SourceApp {
public:
    static std::unique_ptr<SourceApp> start(const std::string& path) {
        int to_child[2], from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return nullptr;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_child[0]);
        ::close(from_child[1]);
        if (spawned != 0) {
            ::close(to_child[1]);
            ::close(from_child[0]);
            return nullptr;
        }
        return std::unique_ptr<SourceApp>(new SourceApp(pid, to_child[1], from_child[0]));
    }

    ~SourceApp() {
        send("quit\n");
        ::close(input_);
        ::close(output_);
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            ::usleep(20000);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    // Puts `text` in the field, all of it selected and focused.
    bool select(const std::string& text) { return command("select " + text); }
    // Focuses the field with nothing selected.
    bool deselect() { return command("deselect"); }
    // Puts `text` on the clipboard as the GTK application.
    bool own_clipboard(const std::string& text) { return command("own " + text); }
    // From now on the field's Ctrl+C copies `delay` late.
    bool copy_late(std::chrono::milliseconds delay) { return command("delay " + std::to_string(delay.count())); }
    // The clipboard's text as the application's paste reads it; none when it does not answer.
    std::optional<std::string> paste() {
        if (!command("paste") || last_line_.rfind("pasted ", 0) != 0) return std::nullopt;
        return last_line_.substr(7);
    }
    // Key presses that reached the field so far; -1 when it does not answer.
    int key_presses() {
        if (!command("keys")) return -1;
        return last_line_.rfind("keys ", 0) == 0 ? std::atoi(last_line_.c_str() + 5) : -1;
    }

private:
    SourceApp(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {}

    bool send(const std::string& data) {
        return ::write(input_, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    }

    bool command(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        if (!send(line + "\n")) return false;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string got;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd fd{output_, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0) continue;
            char c = 0;
            if (::read(output_, &c, 1) != 1) return false;
            if (c == '\n') {
                if (got == "ready") return true;
                last_line_ = got;
                got.clear();
            } else {
                got.push_back(c);
            }
        }
        return false;
    }

    std::string last_line_;
    pid_t pid_;
    int input_;
    int output_;
};

}  // namespace penwick::testing_support
