#include "platform/accelerator.hpp"

#include <gtest/gtest.h>

namespace penwick::platform {
namespace {

TEST(Accelerator, ParsesBothKeyFormsAndEveryModifierName) {
    const std::pair<const char*, const char*> cases[] = {
        {"CommandOrControl+Shift+E", "Ctrl+Shift+KeyE"},
        {"CommandOrControl+Shift+KeyE", "Ctrl+Shift+KeyE"},
        {"commandorcontrol+SHIFT+e", "Ctrl+Shift+KeyE"},
        {"Control+Alt+Digit5", "Ctrl+Alt+Digit5"},
        {"Ctrl+5", "Ctrl+Digit5"},
        {"Alt+F5", "Alt+F5"},
        {"Shift+F12", "Shift+F12"},
        {"Super+F24", "Super+F24"},
        {"Meta+Space", "Super+Space"},
        {"CommandOrControl+Comma", "Ctrl+Comma"},
        {"Alt+Numpad1", "Alt+Numpad1"},
        {"Alt+Up", "Alt+ArrowUp"},
        {"Alt+Down", "Alt+ArrowDown"},
        {"Alt+ArrowLeft", "Alt+ArrowLeft"},
        {"Alt+Right", "Alt+ArrowRight"},
        {"Shift+Alt+CommandOrControl+KeyZ", "Ctrl+Alt+Shift+KeyZ"},
        {"Ctrl+Ctrl+KeyA", "Ctrl+KeyA"},
        {"KeyQ", "KeyQ"},
    };
    for (const auto& [text, canonical] : cases) {
        auto parsed = parse_accelerator(text);
        ASSERT_TRUE(parsed) << text << ": " << parsed.error();
        EXPECT_EQ(to_string(*parsed), canonical) << text;
    }
}

TEST(Accelerator, RefusesTextsThatAreNoHotkeyNamingTheCause) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "Invalid hotkey '': the text is empty"},
        {"CommandOrControl+Shift", "Invalid hotkey 'CommandOrControl+Shift': it names no key"},
        {"CommandOrControl++E", "Invalid hotkey 'CommandOrControl++E': it has an empty part"},
        {"Ctrl+E+", "Invalid hotkey 'Ctrl+E+': it has an empty part"},
        {"Ctrl+KeyE+KeyF", "Invalid hotkey 'Ctrl+KeyE+KeyF': it names more than one key"},
        {"KeyE+Ctrl", "Invalid hotkey 'KeyE+Ctrl': the modifier 'Ctrl' comes after the key"},
        {"Hyper+Q", "Invalid hotkey 'Hyper+Q': 'Hyper' is not a known key or modifier"},
        {"Ctrl+F25", "Invalid hotkey 'Ctrl+F25': 'F25' is not a known key or modifier"},
        {"Ctrl+F0", "Invalid hotkey 'Ctrl+F0': 'F0' is not a known key or modifier"},
        {"Ctrl+Key1", "Invalid hotkey 'Ctrl+Key1': 'Key1' is not a known key or modifier"},
        {"Ctrl + E", "Invalid hotkey 'Ctrl + E': 'Ctrl ' contains white space"},
        {"Ctrl+\xc3\xa9", "Invalid hotkey 'Ctrl+\xc3\xa9': '\xc3\xa9' is not a known key or modifier"},
    };
    for (const auto& [text, error] : cases) {
        auto parsed = parse_accelerator(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error(), error);
    }
}

}  // namespace
}  // namespace penwick::platform
