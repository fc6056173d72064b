#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/test_switch.hpp"
#include "platform/browser.hpp"
#include "platform/threads.hpp"

extern char** environ;

namespace penwick::platform {

namespace {

// Starts `program url` directly and reaps it in the background. The program
// gets standard input, output and error and nothing else of ours: a listening
// socket it inherited would hold the sign-in port for as long as it runs.
Result<void> run_program(const std::string& program, const std::string& url) {
    std::string arg0 = program;
    std::string arg1 = url;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    posix_spawn_file_actions_t actions;
    if (int rc = posix_spawn_file_actions_init(&actions); rc != 0)
        return fail("cannot start " + program + ": " + std::strerror(rc));
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return fail("cannot start " + program + ": " + std::strerror(rc));
    start_thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace

Result<void> open_in_browser(const std::string& url) {
    if (const char* program = test_switch("PENWICK_BROWSER"); program && *program) return run_program(program, url);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        std::string message = error && error->message ? error->message : "no application handles the address";
        if (error) g_error_free(error);
        return fail(message);
    }
    return {};
}

}  // namespace penwick::platform
