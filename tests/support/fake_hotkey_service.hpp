#pragma once
// A scripted hotkey service for tests: records every call in order, refuses
// the texts it is told to refuse, and delivers presses on request. Like the
// real service it compares key combinations, not texts ("Ctrl+K" and
// "Control+KeyK" are one hotkey), and answers with the same error texts.
#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/accelerator.hpp"
#include "platform/hotkey_service.hpp"

namespace penwick::platform {

class FakeHotkeyService : public HotkeyService {
public:
    std::mutex mutex;
    std::vector<std::string> calls;                          // "register X", "unregister X"
    std::set<std::string, std::less<>> registered;           // texts registered now
    std::map<std::string, std::string, std::less<>> refuse;  // text -> error of its registration

    Result<void> register_hotkey(std::string_view accelerator) override {
        std::lock_guard lock(mutex);
        calls.push_back("register " + std::string(accelerator));
        if (auto it = refuse.find(accelerator); it != refuse.end()) return fail(it->second);
        auto parsed = parse_accelerator(accelerator);
        if (!parsed) return fail(parsed.error());
        if (find(*parsed) != registered.end())
            return fail("The hotkey '" + std::string(accelerator) + "' is already registered");
        registered.emplace(accelerator);
        return {};
    }
    Result<void> unregister_hotkey(std::string_view accelerator) override {
        std::lock_guard lock(mutex);
        calls.push_back("unregister " + std::string(accelerator));
        auto parsed = parse_accelerator(accelerator);
        if (!parsed) return fail(parsed.error());
        auto it = find(*parsed);
        if (it == registered.end()) return fail("The hotkey '" + std::string(accelerator) + "' is not registered");
        registered.erase(it);
        return {};
    }
    void set_handler(HotkeyHandler h) override {
        std::lock_guard lock(mutex);
        handler = std::move(h);
    }

    // Delivers an event for `accelerator` to the handler, on the calling thread.
    void press(const std::string& accelerator, HotkeyState state = HotkeyState::Pressed) {
        HotkeyHandler h;
        {
            std::lock_guard lock(mutex);
            h = handler;
        }
        if (h) h(HotkeyEvent{accelerator, state});
    }

    std::vector<std::string> recorded() {
        std::lock_guard lock(mutex);
        return calls;
    }

private:
    // The registered text that names the same key combination, if any.
    std::set<std::string, std::less<>>::iterator find(const Accelerator& wanted) {
        return std::find_if(registered.begin(), registered.end(), [&](const std::string& text) {
            auto parsed = parse_accelerator(text);
            return parsed && *parsed == wanted;
        });
    }
    HotkeyHandler handler;
};

}  // namespace penwick::platform
