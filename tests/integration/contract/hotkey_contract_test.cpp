// FakeHotkeyService and X11HotkeyService answer the same registrations alike:
// they compare key combinations, not texts, and fail with the same words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>

#include "contract_backend.hpp"
#include "platform/linux/x11/hotkey_service.hpp"
#include "support/fake_hotkey_service.hpp"

namespace penwick::platform {
namespace {

using HotkeyBackend = contract::Backend<std::unique_ptr<HotkeyService>>;

std::unique_ptr<HotkeyService> make_fake_hotkeys() { return std::make_unique<FakeHotkeyService>(); }

std::unique_ptr<HotkeyService> make_x11_hotkeys() {
    if (!std::getenv("DISPLAY")) return nullptr;
    return std::make_unique<x11::X11HotkeyService>([](std::function<void()> work) { work(); });
}

class HotkeyContract : public testing::TestWithParam<HotkeyBackend> {
protected:
    void SetUp() override {
        service = GetParam().make();
        if (!service) GTEST_SKIP() << "needs an X display (scripts/with-desktop.sh)";
    }
    std::unique_ptr<HotkeyService> service;
};

struct Step {
    enum { Register, Unregister } op;
    const char* text;
    const char* error;  // nullptr: succeeds
};

TEST_P(HotkeyContract, RegistrationsAnswerAlike) {
    const Step steps[] = {
        {Step::Register, "Ctrl+Alt+Shift+KeyJ", nullptr},
        {Step::Register, "Ctrl+Alt+Shift+KeyJ", "The hotkey 'Ctrl+Alt+Shift+KeyJ' is already registered"},
        // Another spelling of the same combination is the same hotkey.
        {Step::Register, "Control+Shift+Alt+J", "The hotkey 'Control+Shift+Alt+J' is already registered"},
        {Step::Register, "Ctrl+Alt+Shift+KeyL", nullptr},
        {Step::Unregister, "Shift+Alt+Control+J", nullptr},
        {Step::Unregister, "Ctrl+Alt+Shift+KeyJ", "The hotkey 'Ctrl+Alt+Shift+KeyJ' is not registered"},
        {Step::Register, "Ctrl+Alt+Shift+KeyJ", nullptr},
        {Step::Register, "Ctrl+Nonsense", nullptr /* filled below */},
        {Step::Unregister, "", nullptr /* filled below */},
        {Step::Unregister, "Ctrl+Alt+Shift+KeyJ", nullptr},
        {Step::Unregister, "Ctrl+Alt+Shift+KeyL", nullptr},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.op == Step::Register ? "register " : "unregister ") + step.text);
        auto answer =
            step.op == Step::Register ? service->register_hotkey(step.text) : service->unregister_hotkey(step.text);
        auto parsed = parse_accelerator(step.text);
        if (!parsed) {
            // A text that does not parse fails with the parser's own words.
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error(), parsed.error());
        } else if (step.error) {
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error(), step.error);
        } else {
            EXPECT_TRUE(answer.has_value()) << answer.error();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, HotkeyContract,
                         testing::Values(HotkeyBackend{"Fake", make_fake_hotkeys}, HotkeyBackend{"X11", make_x11_hotkeys}), contract::BackendName{});

}  // namespace
}  // namespace penwick::platform
