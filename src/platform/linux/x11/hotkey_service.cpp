#include "platform/linux/x11/hotkey_service.hpp"

#include <X11/X.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fatal.hpp"
#include "platform/accelerator.hpp"
#include "platform/linux/descriptor_worker.hpp"
#include "platform/linux/key_symbols.hpp"
#include "platform/linux/x11/backend.hpp"

namespace penwick::platform::x11 {
namespace {

std::string single_quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

constexpr const char* LOST_TEXT = "Global hotkeys are unavailable: the connection to the X display was lost";

}  // namespace

struct X11HotkeyService::Impl final : WorkerConnection {
    // One registered hotkey. It is known by its key symbol and modifiers, as
    // the accelerator names them; the key code and modifier bits grabbed for
    // it are what the current keyboard map gives them, and change with it.
    struct Grab {
        KeySym keysym;
        Modifiers modifiers;
        std::string accelerator;
        std::string code;       // the accelerator's key, for messages
        xcb_keycode_t keycode;  // 0: the map has no key for it, nothing is grabbed
        std::uint16_t mask;     // the modifier bits of the grab
        bool down = false;
    };

    PostToLoop post;
    std::mutex handler_mutex;
    HotkeyHandler handler;
    HotkeyDiagnostics report;

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::string open_error;
    Worker worker{{.closed = LOST_TEXT, .lost = LOST_TEXT}};

    // Owned by the worker's thread.
    std::vector<Grab> grabs;
    // An event xcb read from the socket while the thread waited for a reply
    // (the keyboard's reload after a mapping change) sits in xcb's queue,
    // where a wait for the socket never sees it: it is taken out before the
    // thread sleeps and handled first in the next round.
    xcb_generic_event_t* carried = nullptr;
    xcb_keycode_t min_keycode = 8;
    std::uint8_t keysyms_per_keycode = 0;
    std::vector<xcb_keysym_t> keysyms;  // the keyboard mapping, row by row from min_keycode
    std::uint16_t alt_mask = XCB_MOD_MASK_1;
    std::uint16_t super_mask = XCB_MOD_MASK_4;
    std::uint16_t num_lock_mask = XCB_MOD_MASK_2;

    ~Impl() override {
        worker.stop();
        if (connection) xcb_disconnect(connection);
    }

    // Reads the keyboard mapping and which modifier bits Alt, Super and NumLock sit on.
    void load_keyboard() {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        min_keycode = setup->min_keycode;
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        keysyms.clear();
        keysyms_per_keycode = 0;
        if (auto* reply = xcb_get_keyboard_mapping_reply(
                connection, xcb_get_keyboard_mapping(connection, min_keycode, count), nullptr)) {
            keysyms_per_keycode = reply->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
            keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
            std::free(reply);
        }

        auto* mods = xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
        if (!mods) return;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods);
        const int per_modifier = mods->keycodes_per_modifier;
        std::uint16_t alt = 0, super = 0, num_lock = 0;
        for (int mod = 3; mod < 8; ++mod) {  // Mod1 to Mod5
            for (int k = 0; k < per_modifier; ++k) {
                const xcb_keycode_t code = codes[mod * per_modifier + k];
                if (code == 0) continue;
                for (int column = 0; column < std::min<int>(2, keysyms_per_keycode); ++column) {
                    const xcb_keysym_t sym = keysym_at(code, column);
                    const auto mask = static_cast<std::uint16_t>(1u << mod);
                    if (sym == XK_Alt_L || sym == XK_Alt_R) alt |= mask;
                    if (sym == XK_Super_L || sym == XK_Super_R) super |= mask;
                    if (sym == XK_Num_Lock) num_lock |= mask;
                }
            }
        }
        std::free(mods);
        // Keep the usual assignment where the keyboard names none.
        const auto lowest = [](std::uint16_t bits) { return static_cast<std::uint16_t>(bits & -bits); };
        if (alt) alt_mask = lowest(alt);
        if (super) super_mask = lowest(super);
        if (num_lock) num_lock_mask = lowest(num_lock);
    }

    xcb_keysym_t keysym_at(xcb_keycode_t code, int column) const {
        const std::size_t index = static_cast<std::size_t>(code - min_keycode) * keysyms_per_keycode + column;
        return code >= min_keycode && index < keysyms.size() ? keysyms[index] : 0;
    }

    // The key that carries `keysym`, preferring its unshifted place; 0 when none does.
    xcb_keycode_t keycode_of(KeySym keysym) const {
        if (keysyms_per_keycode == 0) return 0;
        const std::size_t rows = keysyms.size() / keysyms_per_keycode;
        for (int column = 0; column < keysyms_per_keycode; ++column)
            for (std::size_t row = 0; row < rows; ++row)
                if (keysyms[row * keysyms_per_keycode + column] == keysym)
                    return static_cast<xcb_keycode_t>(min_keycode + row);
        return 0;
    }

    // The modifier states a grab must cover: with and without CapsLock and NumLock.
    std::vector<std::uint16_t> lock_variants() const {
        const std::uint16_t lock = XCB_MOD_MASK_LOCK;
        std::vector<std::uint16_t> variants{0, lock, num_lock_mask, static_cast<std::uint16_t>(lock | num_lock_mask)};
        std::sort(variants.begin(), variants.end());
        variants.erase(std::unique(variants.begin(), variants.end()), variants.end());
        return variants;
    }

    std::uint16_t modifier_mask(const Modifiers& m) const {
        std::uint16_t mask = 0;
        if (m.control) mask |= XCB_MOD_MASK_CONTROL;
        if (m.shift) mask |= XCB_MOD_MASK_SHIFT;
        if (m.alt) mask |= alt_mask;
        if (m.super) mask |= super_mask;
        return mask;
    }

    std::uint16_t relevant_mask() const { return XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | alt_mask | super_mask; }

    Grab* find(KeySym keysym, const Modifiers& modifiers) {
        for (Grab& g : grabs)
            if (g.keysym == keysym && g.modifiers == modifiers) return &g;
        return nullptr;
    }

    // Another hotkey of ours already grabs this key code and modifier bits.
    bool grabbed_by_other(const Grab* self, xcb_keycode_t keycode, std::uint16_t mask) const {
        for (const Grab& g : grabs)
            if (&g != self && g.keycode != 0 && g.keycode == keycode && g.mask == mask) return true;
        return false;
    }

    void ungrab(xcb_keycode_t keycode, std::uint16_t modifiers, const std::vector<std::uint16_t>& variants) {
        for (std::uint16_t variant : variants) {
            auto cookie = xcb_ungrab_key_checked(connection, keycode, root, modifiers | variant);
            std::free(xcb_request_check(connection, cookie));
        }
    }

    // Grabs `keycode` with `modifiers` in every lock state; all or nothing.
    // The X error code when the server refused, 0 when it granted.
    int grab_keys(xcb_keycode_t keycode, std::uint16_t modifiers) {
        // Checked requests answer their error to this call, so a grab that
        // another client holds (BadAccess) never reaches an error handler.
        const auto variants = lock_variants();
        std::vector<xcb_void_cookie_t> cookies;
        for (std::uint16_t variant : variants)
            cookies.push_back(xcb_grab_key_checked(connection, 0, root, modifiers | variant, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        int error = 0;
        for (auto cookie : cookies) {
            if (xcb_generic_error_t* e = xcb_request_check(connection, cookie)) {
                if (error == 0) error = e->error_code;
                std::free(e);
            }
        }
        if (error != 0) ungrab(keycode, modifiers, variants);  // drop the variants that were granted
        return error;
    }

    static std::string refusal(std::string_view text, int error) {
        if (error == XCB_ACCESS)
            return "The hotkey " + single_quoted(text) + " is already in use by another application";
        return "The hotkey " + single_quoted(text) + " could not be grabbed: X error " + std::to_string(error);
    }

    Result<void> grab(std::string_view text, const Accelerator& accelerator) {
        if (auto alive = check_connection(); !alive) return alive;
        const KeySym keysym = keysym_of_code(accelerator.code);
        const xcb_keycode_t keycode = keysym == NoSymbol ? 0 : keycode_of(keysym);
        if (keycode == 0)
            return fail("Invalid hotkey " + single_quoted(text) + ": the key " + single_quoted(accelerator.code) +
                        " is not on this keyboard");
        const std::uint16_t mask = modifier_mask(accelerator.modifiers);
        if (find(keysym, accelerator.modifiers) || grabbed_by_other(nullptr, keycode, mask))
            return fail("The hotkey " + single_quoted(text) + " is already registered");
        if (int error = grab_keys(keycode, mask); error != 0) return fail(refusal(text, error));
        grabs.push_back(Grab{keysym, accelerator.modifiers, std::string(text), accelerator.code, keycode, mask});
        return {};
    }

    Result<void> release(std::string_view text, const Accelerator& accelerator) {
        if (auto alive = check_connection(); !alive) return alive;
        Grab* g = find(keysym_of_code(accelerator.code), accelerator.modifiers);
        if (!g) return fail("The hotkey " + single_quoted(text) + " is not registered");
        if (g->keycode != 0) ungrab(g->keycode, g->mask, lock_variants());
        grabs.erase(grabs.begin() + (g - grabs.data()));
        return {};
    }

    // The keyboard map changed (another layout, a remapped key, a modifier
    // moved): each hotkey's grab moves to the key that now gives its key
    // symbol. A hotkey whose symbol the new map lacks cannot be pressed: its
    // grab is dropped until a later map has the key again. Every grab that
    // moves is let go before any is taken, so two hotkeys may trade keys.
    void follow_keyboard() {
        const auto old_variants = lock_variants();
        load_keyboard();
        const bool locks_moved = lock_variants() != old_variants;
        struct Move {
            Grab* grab;
            xcb_keycode_t keycode;
            std::uint16_t mask;
            bool was_grabbed;
        };
        std::vector<Move> moves;
        for (Grab& g : grabs) {
            const xcb_keycode_t keycode = keycode_of(g.keysym);
            const std::uint16_t mask = modifier_mask(g.modifiers);
            if (keycode == g.keycode && mask == g.mask && !locks_moved) continue;
            moves.push_back({&g, keycode, mask, g.keycode != 0});
            if (g.keycode != 0) ungrab(g.keycode, g.mask, old_variants);
            g.keycode = 0;
            if (g.down) {
                // Its release would come on the old key: the press ends here.
                g.down = false;
                deliver(g.accelerator, HotkeyState::Released, XCB_CURRENT_TIME);
            }
        }
        for (const Move& move : moves) {
            Grab& g = *move.grab;
            const std::string name = "The hotkey " + single_quoted(g.accelerator);
            if (move.keycode == 0) {
                if (move.was_grabbed)
                    diagnose(name + " cannot be pressed: the keyboard layout has no key " + single_quoted(g.code) +
                             "; it comes back with a layout that has one");
                continue;
            }
            if (grabbed_by_other(&g, move.keycode, move.mask)) {
                diagnose(name + " cannot be pressed: with the new keyboard layout it is on the keys of another hotkey");
                continue;
            }
            if (int error = grab_keys(move.keycode, move.mask); error != 0) {
                diagnose(refusal(g.accelerator, error) + " with the new keyboard layout: it cannot be pressed");
                continue;
            }
            g.keycode = move.keycode;
            g.mask = move.mask;
            diagnose(name + (move.was_grabbed ? " follows the new keyboard layout" : " can be pressed again") +
                     ", on key code " + std::to_string(move.keycode));
        }
    }

    void diagnose(const std::string& text) const {
        if (report) report(text);
    }

    void deliver(const std::string& accelerator, HotkeyState state, xcb_timestamp_t time) {
        HotkeyHandler h;
        {
            std::lock_guard lock(handler_mutex);
            h = handler;
        }
        if (!h) return;
        HotkeyEvent event{accelerator, state, time};
        if (post)
            post([h = std::move(h), event = std::move(event)] { h(event); });
        else
            h(event);
    }

    void handle(const xcb_generic_event_t* event) {
        switch (event->response_type & 0x7F) {
            case XCB_KEY_PRESS: {
                const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
                const std::uint16_t state = key->state & relevant_mask();
                for (Grab& g : grabs) {
                    if (g.keycode == key->detail && g.mask == state) {
                        g.down = true;
                        deliver(g.accelerator, HotkeyState::Pressed, key->time);
                        return;
                    }
                }
                break;
            }
            case XCB_KEY_RELEASE: {
                // The modifiers may already be up when the key is released.
                const auto* key = reinterpret_cast<const xcb_key_release_event_t*>(event);
                for (Grab& g : grabs) {
                    if (g.keycode == key->detail && g.down) {
                        g.down = false;
                        deliver(g.accelerator, HotkeyState::Released, key->time);
                    }
                }
                break;
            }
            case XCB_MAPPING_NOTIFY:
                // Sent to every client without XKB (this connection) for any
                // change of the map, a new XKB layout among them.
                if (reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request != XCB_MAPPING_POINTER)
                    follow_keyboard();
                break;
            default:
                break;  // errors of unchecked requests and other events: nothing to do
        }
    }

    static bool is_repeat(const xcb_generic_event_t* first, const xcb_generic_event_t* second) {
        if ((first->response_type & 0x7F) != XCB_KEY_RELEASE || (second->response_type & 0x7F) != XCB_KEY_PRESS)
            return false;
        const auto* up = reinterpret_cast<const xcb_key_release_event_t*>(first);
        const auto* down = reinterpret_cast<const xcb_key_press_event_t*>(second);
        return up->detail == down->detail && up->time == down->time;
    }

    // ---- the worker's connection ----

    int descriptor() const override { return xcb_get_file_descriptor(connection); }
    bool lost() const override { return xcb_connection_has_error(connection) != 0; }

    void serve_events() override {
        std::vector<xcb_generic_event_t*> events;
        if (carried) events.push_back(std::exchange(carried, nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) events.push_back(event);
        // An autorepeat's release and press may arrive in two reads: a
        // release that ends the batch waits briefly for its press.
        if (!events.empty() && (events.back()->response_type & 0x7F) == XCB_KEY_RELEASE) {
            pollfd more{descriptor(), POLLIN, 0};
            if (::poll(&more, 1, 20) > 0)
                while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) events.push_back(event);
        }
        for (std::size_t i = 0; i < events.size(); ++i) {
            // A held key repeats as a release and a press of the same key
            // with the same time: neither is the user letting go.
            if (i + 1 < events.size() && is_repeat(events[i], events[i + 1])) {
                ++i;
                continue;
            }
            handle(events[i]);
        }
        for (auto* event : events) std::free(event);
    }

    bool events_queued() override {
        carried = xcb_poll_for_queued_event(connection);
        return carried != nullptr;
    }

    void finish() override {
        std::free(std::exchange(carried, nullptr));
        if (!lost())
            for (const Grab& g : grabs)
                if (g.keycode != 0) ungrab(g.keycode, g.mask, lock_variants());
        grabs.clear();
    }

    Result<void> check_connection() const {
        if (lost()) return fail(LOST_TEXT);
        return {};
    }
};

void print_hotkey_diagnostic(const std::string& line) {
    const std::string whole = "[hotkey] " + line + "\n";  // one write: lines of other threads stay whole
    std::fwrite(whole.data(), 1, whole.size(), stderr);
    std::fflush(stderr);
}

X11HotkeyService::X11HotkeyService(PostToLoop post, HotkeyHandler handler, HotkeyDiagnostics diagnostics)
    : impl_(std::make_unique<Impl>()) {
    impl_->post = std::move(post);
    impl_->handler = std::move(handler);
    impl_->report = std::move(diagnostics);
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        const char* name = std::getenv("DISPLAY");
        impl_->open_error = name && *name ? "cannot open the X display " + single_quoted(name)
                                          : std::string("no X display (DISPLAY is not set)");
        return;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    impl_->connection = connection;
    impl_->root = screens.data->root;
    impl_->load_keyboard();
    if (auto started = impl_->worker.start(*impl_); !started)
        fatal("unable to start the hotkey service's thread: " + started.error());
}

X11HotkeyService::~X11HotkeyService() = default;

Result<void> X11HotkeyService::register_hotkey(std::string_view accelerator) {
    auto parsed = parse_accelerator(accelerator);
    if (!parsed) return fail(parsed.error());
    if (!impl_->connection) return fail("Global hotkeys are unavailable: " + impl_->open_error);
    return impl_->worker.call<void>([&] { return impl_->grab(accelerator, *parsed); });
}

Result<void> X11HotkeyService::unregister_hotkey(std::string_view accelerator) {
    auto parsed = parse_accelerator(accelerator);
    if (!parsed) return fail(parsed.error());
    if (!impl_->connection) return fail("Global hotkeys are unavailable: " + impl_->open_error);
    return impl_->worker.call<void>([&] { return impl_->release(accelerator, *parsed); });
}

void X11HotkeyService::set_handler(HotkeyHandler handler) {
    std::lock_guard lock(impl_->handler_mutex);
    impl_->handler = std::move(handler);
}

std::unique_ptr<HotkeyService> open_hotkey_service(PostToLoop post, HotkeyHandler handler) {
    return std::make_unique<X11HotkeyService>(std::move(post), std::move(handler));
}

}  // namespace penwick::platform::x11
