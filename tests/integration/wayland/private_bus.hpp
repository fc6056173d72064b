// A session bus of the test's own: a dbus-daemon started for the test
// program, its address put in DBUS_SESSION_BUS_ADDRESS before anything in
// the process opens the bus, so names the tests own (the trigger's, the
// portal's) meet no other program's.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/wayland/child_process.hpp"

namespace penwick::testing {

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
