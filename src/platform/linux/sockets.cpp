#include "platform/sockets.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace penwick::platform {

std::expected<NativeSocket, std::error_code> open_socket(int family, int type, int protocol) {
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    return fd;
}

void keep_from_child_processes(NativeSocket socket) noexcept {
    ::fcntl(socket, F_SETFD, ::fcntl(socket, F_GETFD) | FD_CLOEXEC);
}

void close_socket(NativeSocket socket) noexcept { ::close(socket); }

bool wait_for_input(NativeSocket socket, std::chrono::milliseconds limit) noexcept {
    pollfd ready{socket, POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(limit.count())) > 0;
}

}  // namespace penwick::platform
