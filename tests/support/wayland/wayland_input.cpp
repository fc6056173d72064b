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
//   key COMBO    presses and releases keys as a US keyboard would, e.g.
//                "key ctrl+e", "key Escape" (modifiers ctrl, shift, alt;
//                the key an xkbcommon key name)
//   type TEXT    types TEXT (letters, digits, spaces, punctuation of a US
//                keyboard) key by key
// Its keys carry the keycodes of a real US keyboard, so programs that look
// at the physical key (a web page's KeyboardEvent.code) see the right one;
// wtype's keys do not.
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
#include <vector>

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

// The keyboard's state, for the modifiers each key leaves.
xkb_state* state = nullptr;
xkb_keymap* keymap = nullptr;
zwp_virtual_keyboard_v1* keyboard = nullptr;

void send_key(xkb_keycode_t keycode, bool down) {
    zwp_virtual_keyboard_v1_key(keyboard, now_ms(), keycode - 8,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    xkb_state_update_key(state, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                      xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                      xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED), 0);
}

// The keycode that gives `keysym`, and whether it needs Shift.
bool key_for(xkb_keysym_t keysym, xkb_keycode_t& keycode, bool& shifted) {
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
            for (int i = 0; i < count; ++i) {
                if (syms[i] != keysym) continue;
                keycode = code;
                shifted = level == 1;
                return true;
            }
        }
    }
    return false;
}

xkb_keycode_t modifier_key(std::string_view name) {
    xkb_keycode_t code = 0;
    bool shifted = false;
    const char* keysym_name = name == "ctrl" ? "Control_L" : name == "shift" ? "Shift_L" : name == "alt" ? "Alt_L" : "";
    if (*keysym_name) key_for(xkb_keysym_from_name(keysym_name, XKB_KEYSYM_NO_FLAGS), code, shifted);
    return code;
}

// Presses the keys of "mod+mod+key" in order and lets them go in reverse.
void press_combo(const std::string& combo) {
    std::vector<xkb_keycode_t> held;
    std::size_t from = 0;
    for (;;) {
        const std::size_t plus = combo.find('+', from);
        const std::string part = combo.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        xkb_keycode_t code = plus == std::string::npos ? 0 : modifier_key(part);
        bool shifted = false;
        if (plus == std::string::npos) key_for(xkb_keysym_from_name(part.c_str(), XKB_KEYSYM_NO_FLAGS), code, shifted);
        if (code) {
            send_key(code, true);
            held.push_back(code);
        }
        if (plus == std::string::npos) break;
        from = plus + 1;
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) send_key(*it, false);
}

void type_text(const std::string& text) {
    const xkb_keycode_t shift = modifier_key("shift");
    for (unsigned char c : text) {
        xkb_keycode_t code = 0;
        bool shifted = false;
        if (!key_for(xkb_utf32_to_keysym(c), code, shifted)) continue;
        if (shifted) send_key(shift, true);
        send_key(code, true);
        send_key(code, false);
        if (shifted) send_key(shift, false);
    }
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
    keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return die("cannot compile the keymap");
    state = xkb_state_new(keymap);
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const std::size_t size = std::strlen(text) + 1;
    const int keymap_fd = memfd_create("wayland-input-keymap", MFD_CLOEXEC);
    if (keymap_fd < 0 || write(keymap_fd, text, size) != static_cast<ssize_t>(size))
        return die("cannot write the keymap");
    keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat);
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
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::istringstream line(command);
            std::string verb;
            line >> verb;
            const std::string rest = command.size() > verb.size() ? command.substr(verb.size() + 1) : std::string();
            std::uint32_t x = 0, y = 0;
            if (verb == "key") {
                press_combo(rest);
            } else if (verb == "type") {
                type_text(rest);
            } else {
                line >> x >> y;
                zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, LAYOUT_WIDTH, LAYOUT_HEIGHT);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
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
