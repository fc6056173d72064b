#include "platform/process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace penwick::platform {
namespace {

constexpr const char* SELF_EXECUTABLE = "/proc/self/exe";

}  // namespace

Result<std::filesystem::path> running_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink(SELF_EXECUTABLE, error);
    if (error) return fail(error.message());
    return path;
}

void run_self_and_wait(char* const arguments[]) noexcept {
    pid_t child = ::_Fork();
    if (child < 0) return;
    if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::close_range(3, ~0U, 0);
        ::execve(SELF_EXECUTABLE, arguments, environ);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace penwick::platform
