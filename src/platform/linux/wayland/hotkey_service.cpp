#include "platform/linux/wayland/hotkey_service.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/accelerator.hpp"
#include "platform/linux/key_symbols.hpp"
#include "platform/linux/wayland/activation.hpp"
#include "platform/linux/wayland/backend.hpp"
#include "platform/linux/wayland/portal_shortcuts.hpp"
#include "platform/linux/wayland/shortcut_text.hpp"
#include "platform/linux/wayland/trigger_server.hpp"
#include "platform/trigger_command.hpp"

namespace penwick::platform::wayland {

namespace {

bool desktop_is_sway() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return desktop && std::strstr(desktop, "sway") != nullptr;
}

}  // namespace

struct WaylandHotkeyService::Impl : std::enable_shared_from_this<WaylandHotkeyService::Impl> {
    std::shared_ptr<SessionBus> bus;
    PostToLoop post;
    HotkeyOptions options;
    std::unique_ptr<TriggerServer> trigger;
    std::mutex portal_mutex;                  // guards the asking
    std::unique_ptr<PortalShortcuts> portal;  // once asked: null where no portal serves
    bool portal_asked = false;

    mutable std::mutex mutex;  // guards what follows
    HotkeyHandler handler;
    std::optional<std::string> registered;         // the text it was registered with
    std::optional<Accelerator> registered_parsed;  // the same, parsed
    bool portal_bound = false;                     // the portal holds it (or its answer is pending)

    // A press (and its release, for a command: it has none of its own) on
    // the event loop's thread.
    void deliver(bool pressed, bool with_release, std::optional<std::string> token) {
        if (token) hold_activation_token(std::move(*token));
        std::string accelerator;
        {
            std::lock_guard lock(mutex);
            accelerator = registered.value_or("");
        }
        post([weak = weak_from_this(), accelerator, pressed, with_release] {
            auto self = weak.lock();
            if (!self) return;
            HotkeyHandler call;
            {
                std::lock_guard lock(self->mutex);
                call = self->handler;
            }
            if (!call) return;
            call({accelerator, pressed ? HotkeyState::Pressed : HotkeyState::Released});
            if (with_release) call({accelerator, HotkeyState::Released});
        });
    }

    PortalShortcuts* ask_portal() {
        std::lock_guard lock(portal_mutex);
        if (!portal_asked) {
            portal_asked = true;
            if (options.use_portal && PortalShortcuts::offered(*bus))
                portal = std::make_unique<PortalShortcuts>(bus, [this](bool pressed, std::optional<std::string> token) {
                    deliver(pressed, false, std::move(token));
                });
        }
        return portal.get();
    }
};

Result<std::unique_ptr<WaylandHotkeyService>> WaylandHotkeyService::open(std::shared_ptr<SessionBus> bus,
                                                                         PostToLoop post, HotkeyHandler handler,
                                                                         HotkeyOptions options) {
    auto impl = std::make_shared<Impl>();
    impl->bus = bus;
    impl->post = std::move(post);
    impl->handler = std::move(handler);
    impl->options = options;
    std::weak_ptr<Impl> weak = impl;
    auto server = TriggerServer::publish(bus, [weak](std::optional<std::string> token) {
        if (auto self = weak.lock()) self->deliver(true, true, std::move(token));
    });
    if (!server) return fail(server.error());
    impl->trigger = std::move(*server);
    return std::unique_ptr<WaylandHotkeyService>(new WaylandHotkeyService(std::move(impl)));
}

WaylandHotkeyService::~WaylandHotkeyService() {
    // No press reaches a handler once the service is gone.
    impl_->trigger.reset();
    impl_->portal.reset();
    std::lock_guard lock(impl_->mutex);
    impl_->handler = nullptr;
}

Result<void> WaylandHotkeyService::register_hotkey(std::string_view accelerator) {
    auto parsed = parse_accelerator(accelerator);
    if (!parsed) return fail(parsed.error());
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->registered_parsed) {
            if (*impl_->registered_parsed == *parsed)
                return fail("The hotkey '" + std::string(accelerator) + "' is already registered");
            return fail("The hotkey '" + *impl_->registered +
                        "' is registered: a Wayland session gives one hotkey at a time");
        }
    }
    if (keysym_of_code(parsed->code) == 0)
        return fail("Invalid hotkey '" + std::string(accelerator) + "': the key '" + parsed->code +
                    "' has no key symbol");
    bool bound = false;
    if (PortalShortcuts* portal = impl_->ask_portal()) {
        const std::string text(accelerator);
        std::weak_ptr<Impl> weak = impl_;
        auto answer =
            portal->bind(portal_trigger(*parsed), impl_->options.bind_wait, [weak, text](Result<std::string> late) {
                auto self = weak.lock();
                if (!self || late) return;
                std::fprintf(stderr, "Warning: could not register %s: %s\n", text.c_str(), late.error().c_str());
                std::lock_guard lock(self->mutex);
                if (self->registered == text) self->portal_bound = false;
            });
        if (!answer) return fail(answer.error());
        bound = true;
    }
    std::lock_guard lock(impl_->mutex);
    impl_->registered = std::string(accelerator);
    impl_->registered_parsed = *parsed;
    impl_->portal_bound = bound;
    return {};
}

Result<void> WaylandHotkeyService::unregister_hotkey(std::string_view accelerator) {
    auto parsed = parse_accelerator(accelerator);
    if (!parsed) return fail(parsed.error());
    bool was_bound = false;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->registered_parsed || !(*impl_->registered_parsed == *parsed))
            return fail("The hotkey '" + std::string(accelerator) + "' is not registered");
        was_bound = impl_->portal_bound;
        impl_->registered.reset();
        impl_->registered_parsed.reset();
        impl_->portal_bound = false;
    }
    if (was_bound && impl_->portal) impl_->portal->unbind();
    return {};
}

void WaylandHotkeyService::set_handler(HotkeyHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

HotkeyRoute WaylandHotkeyService::route() const {
    std::optional<Accelerator> accelerator;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->portal_bound && impl_->portal) return {HotkeyRoute::Kind::Portal, impl_->portal->trigger(), {}, {}};
        accelerator = impl_->registered_parsed;
    }
    HotkeyRoute route{HotkeyRoute::Kind::Command, {}, trigger_command_line(), {}};
    if (accelerator && desktop_is_sway()) {
        if (const std::string keys = sway_keys(*accelerator); !keys.empty())
            route.binding = "bindsym " + keys + " exec " + route.command;
    }
    return route;
}

// ---- backend.hpp ----

namespace {

// Where the session bus cannot be reached, no hotkey can be had at all.
class NoBusHotkeyService final : public HotkeyService {
public:
    explicit NoBusHotkeyService(std::string why) : why_(std::move(why)) {}
    Result<void> register_hotkey(std::string_view accelerator) override { return refuse(accelerator); }
    Result<void> unregister_hotkey(std::string_view accelerator) override { return refuse(accelerator); }
    void set_handler(HotkeyHandler) override {}

private:
    Result<void> refuse(std::string_view accelerator) const {
        if (auto parsed = parse_accelerator(accelerator); !parsed) return fail(parsed.error());
        return fail("Global hotkeys are unavailable: " + why_);
    }
    std::string why_;
};

}  // namespace

std::unique_ptr<HotkeyService> open_hotkey_service(PostToLoop post, HotkeyHandler handler) {
    auto bus = SessionBus::open();
    if (!bus) return std::make_unique<NoBusHotkeyService>(bus.error());
    auto service = WaylandHotkeyService::open(*bus, std::move(post), std::move(handler));
    if (!service) return std::make_unique<NoBusHotkeyService>(service.error());
    return std::move(*service);
}

}  // namespace penwick::platform::wayland
