#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "base/test_switch.hpp"
#include "platform/browser.hpp"
#include "platform/threads.hpp"

extern char** environ;

namespace penwick::platform {

namespace {

// How long a started browser has to fail for the start to count as failed. A
// browser that cannot open the display, or a launcher that finds nothing to
// hand the address to, ends within this; a browser that came up keeps
// running, and a launcher that handed the address on ends successfully. It
// stays short of the time a newer sign-in waits for this one to let go of
// the callback port.
constexpr auto START_CHECK = std::chrono::milliseconds(1000);

// Reaps `pid` in the background and fails when it ends unsuccessfully within
// START_CHECK.
Result<void> check_start(pid_t pid, const std::string& program) {
    auto ended = std::make_shared<std::promise<int>>();
    auto status = ended->get_future();
    start_thread([pid, ended] {
        int wait_status = 0;
        pid_t reaped = 0;
        while ((reaped = waitpid(pid, &wait_status, 0)) < 0 && errno == EINTR) {
        }
        ended->set_value(reaped == pid ? wait_status : 0);
    }).detach();
    if (status.wait_for(START_CHECK) != std::future_status::ready) return {};
    const int wait_status = status.get();
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) != 0)
        return fail(program + " exited with status " + std::to_string(WEXITSTATUS(wait_status)));
    if (WIFSIGNALED(wait_status))
        return fail(program + " was ended by signal " + std::to_string(WTERMSIG(wait_status)) + " (" +
                    strsignal(WTERMSIG(wait_status)) + ")");
    return {};
}

// Starts `program url` directly. The program gets standard input, output and
// error and nothing else of ours: a listening socket it inherited would hold
// the sign-in port for as long as it runs.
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
    return check_start(pid, program);
}

std::string error_text(GError* error, const std::string& otherwise) {
    std::string message = error && error->message ? error->message : otherwise;
    if (error) g_error_free(error);
    return message;
}

void note_pid(GDesktopAppInfo*, GPid pid, gpointer into) { *static_cast<GPid*>(into) = pid; }

// The default handler of the address's scheme, started as our own child so
// that its start can be checked; anything else (no desktop entry, an
// unparsable address) goes to GIO's own default launch.
Result<void> run_default_browser(const std::string& url) {
    char* scheme = g_uri_parse_scheme(url.c_str());
    GAppInfo* app = scheme ? g_app_info_get_default_for_uri_scheme(scheme) : nullptr;
    g_free(scheme);
    if (!app || !G_IS_DESKTOP_APP_INFO(app)) {
        if (app) g_object_unref(app);
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error))
            return fail(error_text(error, "no application handles the address"));
        return {};
    }
    const std::string name = g_app_info_get_name(app) ? g_app_info_get_name(app) : "the browser";
    std::string uri = url;
    GList uris{uri.data(), nullptr, nullptr};
    GPid pid = 0;
    GError* error = nullptr;
    const gboolean started = g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(app), &uris, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
        nullptr, note_pid, &pid, &error);
    g_object_unref(app);
    if (!started) return fail(error_text(error, "cannot start " + name));
    // An entry started over D-Bus has no process of ours to watch.
    if (pid <= 0) return {};
    return check_start(pid, name);
}

}  // namespace

Result<void> open_in_browser(const std::string& url) {
    if (const char* program = test_switch("PENWICK_BROWSER"); program && *program) return run_program(program, url);
    return run_default_browser(url);
}

}  // namespace penwick::platform
