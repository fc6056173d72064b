#pragma once
// What the program needs of sockets beyond asio and libcurl: sockets that no
// program we start inherits (the browser above all would otherwise hold our
// connections and the sign-in's port for its whole life), and a bounded wait
// for input. Linux only: the Windows build has neither the HTTP client nor
// the sign-in.
#include <chrono>
#include <cstdint>
#include <expected>
#include <system_error>

namespace penwick::platform {

// The system's handle of a socket, as asio's and libcurl's native handles are.
#ifdef _WIN32
using NativeSocket = std::uintptr_t;
#else
using NativeSocket = int;
#endif

// A new socket that programs started later do not inherit, from the moment
// it exists. The error is the system's.
std::expected<NativeSocket, std::error_code> open_socket(int family, int type, int protocol);

// Programs started later do not inherit `socket` (one accepted without the flag).
void keep_from_child_processes(NativeSocket socket) noexcept;

// Closes a socket that nothing else owns.
void close_socket(NativeSocket socket) noexcept;

// Waits until `socket` has input (or its peer closed it) or `limit` passed;
// true when it has.
bool wait_for_input(NativeSocket socket, std::chrono::milliseconds limit) noexcept;

}  // namespace penwick::platform
