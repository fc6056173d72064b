// The input devices of a headless Wayland test session: a keyboard and a
// pointer that stay connected for the whole run. A headless wlroots seat has
// no device of its own, so without them no client ever gets the keyboard
// focus (and `wtype`'s keyboard lives only while it runs).
//
//   wayland_input FIFO DONE_LOG
//
// Prints "ready" once both devices exist. Then takes commands, one a line,
// from FIFO, and appends "done N" to DONE_LOG when the N-th is through:
//   click X Y    moves the pointer to (X, Y) of the 1920 x 1080 layout and
//                clicks the left button there
//   move X Y     moves the pointer only
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <string_view>

#include "virtual-keyboard-unstable-v1-client.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"

namespace {

constexpr std::uint32_t LAYOUT_WIDTH = 1920;
constexpr std::uint32_t LAYOUT_HEIGHT = 1080;

wl_seat* seat = nullptr;
zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
zwlr_virtual_pointer_manager_v1* pointers = nullptr;

void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    const std::string_view which(interface);
    if (which == wl_seat_interface.name && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (which == zwp_virtual_keyboard_manager_v1_interface.name)
        keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (which == zwlr_virtual_pointer_manager_v1_interface.name)
        pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener REGISTRY = {on_global, on_global_remove};

std::uint32_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

int die(const char* what) {
    std::fprintf(stderr, "wayland_input: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return die("usage: wayland_input FIFO DONE_LOG");
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return die("cannot connect to the compositor");
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &REGISTRY, nullptr);
    wl_display_roundtrip(display);
    if (!seat || !keyboards || !pointers) return die("the compositor offers no virtual keyboard or pointer");

    // The keyboard: a US layout, handed over as a file the compositor maps.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return die("cannot compile the keymap");
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const std::size_t size = std::strlen(text) + 1;
    const int keymap_fd = memfd_create("wayland-input-keymap", MFD_CLOEXEC);
    if (keymap_fd < 0 || write(keymap_fd, text, size) != static_cast<ssize_t>(size))
        return die("cannot write the keymap");
    zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, keymap_fd,
                                   static_cast<std::uint32_t>(size));
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat);
    wl_display_roundtrip(display);
    std::puts("ready");
    std::fflush(stdout);

    const int commands = open(argv[1], O_RDWR | O_CLOEXEC);  // read-write: no end of file between writers
    if (commands < 0) return die("cannot open the command FIFO");
    std::string pending;
    unsigned done = 0;
    for (;;) {
        wl_display_flush(display);
        pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {commands, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents & POLLIN) {
            if (wl_display_dispatch(display) < 0) return die("the compositor went away");
        }
        if (!(fds[1].revents & POLLIN)) continue;
        char buffer[512];
        const ssize_t got = read(commands, buffer, sizeof buffer);
        if (got <= 0) continue;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::istringstream line(pending.substr(0, end));
            pending.erase(0, end + 1);
            std::string verb;
            std::uint32_t x = 0, y = 0;
            line >> verb >> x >> y;
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, LAYOUT_WIDTH, LAYOUT_HEIGHT);
            zwlr_virtual_pointer_v1_frame(pointer);
            if (verb == "click") {
                zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
                zwlr_virtual_pointer_v1_frame(pointer);
                zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
            wl_display_roundtrip(display);
            if (FILE* log = std::fopen(argv[2], "a")) {
                std::fprintf(log, "done %u\n", ++done);
                std::fclose(log);
            }
        }
    }
}
