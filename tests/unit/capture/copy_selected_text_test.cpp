// The clipboard capture against an in-memory clipboard and a recording
// keyboard: the order of its steps, the keys it sends, what it answers and
// what the clipboard holds afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <tuple>

#include "capture/clipboard_capture.hpp"
#include "support/fake_clipboard.hpp"
#include "support/recording_key_sender.hpp"

namespace penwick::capture {
namespace {

using platform::ClipboardContent;
using platform::FakeClipboard;
using platform::Key;
using platform::KeyAction;
using platform::KeyCall;
using platform::KeyLog;
using platform::RecordingKeySender;
using testing::ElementsAre;

const ClipboardContent RICH_CONTENT = {
    FakeClipboard::text_item("earlier text"),
    {"text/html", "text/html", 8, {'<', 'b', '>', 'x', '<', '/', 'b', '>'}},
    {"image/png", "image/png", 8, {0x89, 'P', 'N', 'G', 0, 1, 2}},
    {"application/x-counts", "INTEGER", 32, {1, 0, 0, 0, 2, 0, 0, 0}},
};

// One clipboard, one key log and a trace of every step, shared by the
// captures of a test. The focused application copies `selection` on Ctrl+C.
struct Rig {
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<KeyLog> keys = std::make_shared<KeyLog>();
    std::optional<std::string> selection;
    std::optional<std::size_t> refuse_call;
    std::optional<std::string> sender_error;
    std::chrono::milliseconds call_time{0};
    std::optional<platform::FocusedWindow> focused;  // none: the focus cannot be told
    std::optional<std::string> primary;              // none: reading PRIMARY fails
    // The accessibility answer; none: the rig offers none at all.
    std::optional<Result<platform::AccessibleSelection>> accessible;

    std::mutex mutex;
    std::vector<std::string> trace;
    int senders = 0;

    void note(const std::string& step) {
        std::lock_guard lock(mutex);
        trace.push_back(step);
    }
    std::vector<std::string> steps() {
        std::lock_guard lock(mutex);
        return trace;
    }

    CaptureDevices devices() {
        clipboard->trace = [this](const std::string& step) { note(step); };
        return {
            .clipboard = [this]() -> Result<std::shared_ptr<platform::Clipboard>> { return clipboard; },
            .key_sender = [this]() -> Result<std::unique_ptr<platform::KeySender>> {
                if (sender_error) return fail(*sender_error);
                int id = 0;
                {
                    std::lock_guard lock(mutex);
                    id = senders++;
                }
                auto sender = std::make_unique<RecordingKeySender>(keys, id);
                sender->refuse_call = refuse_call;
                sender->call_time = call_time;
                sender->on_send = [this](Key key, KeyAction action) {
                    note("key " + std::string(to_string(key)) + " " + std::string(to_string(action)));
                    if (key == Key::C && action == KeyAction::Click && selection)
                        clipboard->take_from_outside({FakeClipboard::text_item(*selection)});
                };
                return sender;
            },
            .sleep = [this](std::chrono::milliseconds time) { note("sleep " + std::to_string(time.count())); },
            .focused_window = [this]() -> Result<platform::FocusedWindow> {
                if (!focused) return fail("no focus");
                return *focused;
            },
            .read_primary = [this]() -> Result<std::string> {
                note("read_primary");
                if (!primary) return fail("PRIMARY has no owner");
                return *primary;
            },
            .accessible_selection = [this](const platform::FocusedWindow&) -> Result<platform::AccessibleSelection> {
                note("accessibility");
                if (!accessible) return fail("no accessibility bus");
                return *accessible;
            },
        };
    }
};

platform::FocusedWindow named(std::string window_class, std::string instance, bool owns_primary = false) {
    platform::FocusedWindow window;
    window.window_class = std::move(window_class);
    window.instance = std::move(instance);
    window.owns_primary = owns_primary;
    return window;
}

const std::vector<std::string> COPY_KEY_STEPS = {
    "key Ctrl release", "key Alt release", "key Shift release", "key Space release",
    "key Tab release",  "key Ctrl press",  "key C click",       "key Ctrl release",
};

TEST(CopySelectedText, SavesEmptiesCopiesReadsAndRestoresInOrder) {
    Rig rig;
    rig.clipboard->take_from_outside(RICH_CONTENT);
    rig.selection = "word";

    EXPECT_EQ(copy_selected_text(rig.devices()), "word");

    std::vector<std::string> expected = {"save", "write_transient_text ", "sleep 50"};
    expected.insert(expected.end(), COPY_KEY_STEPS.begin(), COPY_KEY_STEPS.end());
    expected.insert(expected.end(), {"wait", "read_text", "restore 4 formats"});
    EXPECT_EQ(rig.steps(), expected);
    // Every format comes back, byte for byte, not only the text.
    EXPECT_EQ(rig.clipboard->content(), RICH_CONTENT);
}

TEST(CopySelectedText, AnswersTheCopiedTextUntrimmedOrEmptyWhenBlank) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"  two words \n", "  two words \n"},
        {" \n\t\u00a0", ""},
        {std::nullopt, ""},  // nothing selected: the copy changes nothing
    };
    for (const auto& [selection, answer] : cases) {
        Rig rig;
        rig.clipboard->take_from_outside({FakeClipboard::text_item("before")});
        rig.selection = selection;
        EXPECT_EQ(copy_selected_text(rig.devices()), answer);
        EXPECT_EQ(rig.clipboard->content(), ClipboardContent{FakeClipboard::text_item("before")});
    }
}

TEST(CopySelectedText, LeavesAnEmptyClipboardEmpty) {
    Rig rig;
    rig.selection = "word";
    EXPECT_EQ(copy_selected_text(rig.devices()), "word");
    EXPECT_EQ(rig.steps().back(), "clear");
    EXPECT_TRUE(rig.clipboard->content().empty());
}

TEST(CopySelectedText, ClipboardThatCannotBeEmptiedEndsTheCaptureUntouched) {
    Rig rig;
    rig.clipboard->take_from_outside(RICH_CONTENT);
    rig.clipboard->write_error = "Could not take ownership of the clipboard";

    EXPECT_EQ(copy_selected_text(rig.devices()), fail("Could not take ownership of the clipboard"));
    EXPECT_THAT(rig.steps(), ElementsAre("save", "write_transient_text "));
    EXPECT_TRUE(rig.keys->calls().empty());
    EXPECT_EQ(rig.clipboard->content(), RICH_CONTENT);
}

TEST(CopySelectedText, RefusedKeyFailsReleasesCtrlAndTheLockAndGivesTheClipboardBack) {
    Rig rig;
    rig.clipboard->take_from_outside(RICH_CONTENT);
    rig.refuse_call = 6;  // the C click, while Ctrl is down

    EXPECT_EQ(copy_selected_text(rig.devices()), fail("The system did not accept the key events"));
    const auto calls = rig.keys->calls();
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[5], (KeyCall{0, Key::Control, KeyAction::Press, false}));
    EXPECT_EQ(calls[6], (KeyCall{0, Key::Control, KeyAction::Release, true}));
    EXPECT_EQ(rig.clipboard->content(), RICH_CONTENT);
    ASSERT_TRUE(COPY_KEYS_LOCK.try_lock());
    COPY_KEYS_LOCK.unlock();
}

TEST(CopySelectedText, FailuresAroundTheCopy) {
    {
        SCOPED_TRACE("no keyboard simulator: nothing is touched");
        Rig rig;
        rig.clipboard->take_from_outside(RICH_CONTENT);
        rig.sender_error = "Cannot open the X display";
        EXPECT_EQ(copy_selected_text(rig.devices()), fail("Cannot open the X display"));
        EXPECT_TRUE(rig.steps().empty());
    }
    {
        SCOPED_TRACE("unreadable copy: empty answer, clipboard restored");
        Rig rig;
        rig.clipboard->take_from_outside(RICH_CONTENT);
        rig.clipboard->read_error = "The clipboard holds no text";
        rig.selection = "word";
        EXPECT_EQ(copy_selected_text(rig.devices()), "");
        EXPECT_EQ(rig.clipboard->content(), RICH_CONTENT);
    }
    {
        SCOPED_TRACE("failed restore: the capture fails, the copied text is dropped");
        Rig rig;
        rig.clipboard->take_from_outside(RICH_CONTENT);
        rig.clipboard->restore_error = "Could not take ownership of the clipboard";
        rig.selection = "word";
        EXPECT_EQ(copy_selected_text(rig.devices()), fail("Could not take ownership of the clipboard"));
    }
    {
        SCOPED_TRACE("failed save: the capture fails before emptying, the clipboard is untouched");
        Rig rig;
        rig.clipboard->take_from_outside(RICH_CONTENT);
        rig.clipboard->save_error = "The clipboard's owner did not answer within 2000 ms";
        rig.selection = "word";
        EXPECT_EQ(copy_selected_text(rig.devices()), fail("The clipboard's owner did not answer within 2000 ms"));
        EXPECT_THAT(rig.steps(), ElementsAre("save"));
        EXPECT_TRUE(rig.keys->calls().empty());
        EXPECT_EQ(rig.clipboard->content(), RICH_CONTENT);
    }
}

TEST(CopySelectedText, ConcurrentCapturesNeverInterleaveTheirKeys) {
    Rig rig;
    rig.selection = "word";
    rig.call_time = std::chrono::milliseconds(3);
    const auto devices = rig.devices();
    std::promise<void> start;
    std::shared_future<void> go = start.get_future().share();
    auto run = [&] {
        go.wait();
        return copy_selected_text(devices);
    };
    auto first = std::async(std::launch::async, run);
    auto second = std::async(std::launch::async, run);
    start.set_value();
    EXPECT_TRUE(first.get().has_value());
    EXPECT_TRUE(second.get().has_value());

    // Each capture is whole: the second saves only after the first restored,
    // so the clipboard ends as it began.
    const auto steps = rig.steps();
    const auto first_restore = std::find(steps.begin(), steps.end(), "clear");
    const auto second_save = std::find(std::next(steps.begin()), steps.end(), "save");
    ASSERT_NE(first_restore, steps.end());
    EXPECT_LT(first_restore - steps.begin(), second_save - steps.begin());
    EXPECT_TRUE(rig.clipboard->content().empty());

    const auto calls = rig.keys->calls();
    ASSERT_EQ(calls.size(), 16u);
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(calls[i].sender, calls[0].sender) << i;
    for (std::size_t i = 9; i < 16; ++i) EXPECT_EQ(calls[i].sender, calls[8].sender) << i;
    EXPECT_NE(calls[0].sender, calls[8].sender);
}

TEST(CaptureSelectedText, AsksTheAccessibilityAnswerFirstThenPrimaryWhereKeysAreCommandsThenCopies) {
    auto editor = named("Mousepad", "mousepad", true);
    editor.id = "0x4a00007";
    const auto terminal = named("XTerm", "xterm", true);
    const auto emacs_without_selection = named("Emacs", "emacs", false);
    const auto answer = [](std::string text, bool editable) {
        return Result<platform::AccessibleSelection>(platform::AccessibleSelection{std::move(text), editable, ""});
    };
    const Result<platform::AccessibleSelection> no_answer = fail("No focused control is known");
    struct Case {
        const char* name;
        std::optional<platform::FocusedWindow> focused;
        std::optional<Result<platform::AccessibleSelection>> accessible;
        std::optional<std::string> primary;
        std::string text;
        CaptureSource source;
        bool editable;
        bool keys_sent;
    };
    const Case cases[] = {
        {"the focused control's selection", editor, answer("read", true), "stale", "read", CaptureSource::Accessibility,
         true, false},
        {"nothing selected there is final: no copy, no stale PRIMARY", editor, answer(" \n", true), "stale", "",
         CaptureSource::Accessibility, false, false},
        {"a window without a name takes no replacement", named("Mousepad", "mousepad", true), answer("read", true),
         std::nullopt, "read", CaptureSource::Accessibility, false, false},
        {"no answer: the copy, never PRIMARY", editor, no_answer, "stale", "copied", CaptureSource::Clipboard, false,
         true},
        {"the focus cannot be told: the answer alone decides", std::nullopt, answer("read", false), std::nullopt,
         "read", CaptureSource::Accessibility, false, false},
        {"no answer and no focus: the copy", std::nullopt, no_answer, std::nullopt, "copied", CaptureSource::Clipboard,
         false, true},
        {"a terminal's own answer, never editable", terminal, answer("ls -l", true), std::nullopt, "ls -l",
         CaptureSource::Accessibility, false, false},
        {"a terminal without an answer: its PRIMARY", terminal, no_answer, "ls -l", "ls -l", CaptureSource::Primary,
         false, false},
        {"Emacs without an answer or a selection: nothing, no key", emacs_without_selection, no_answer, "other", "",
         CaptureSource::Primary, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.clipboard->take_from_outside(RICH_CONTENT);
        rig.selection = "copied";
        rig.focused = c.focused;
        rig.accessible = c.accessible;
        rig.primary = c.primary;
        auto captured = capture_selected_text(rig.devices());
        ASSERT_TRUE(captured.has_value()) << captured.error();
        EXPECT_EQ(captured->text, c.text);
        EXPECT_EQ(captured->source, c.source);
        EXPECT_EQ(captured->editable, c.editable);
        EXPECT_EQ(captured->paste_target, c.focused ? c.focused->id : "");
        EXPECT_EQ(!rig.keys->calls().empty(), c.keys_sent);
        EXPECT_EQ(rig.clipboard->content(), RICH_CONTENT);
        if (!c.keys_sent) {
            const auto steps = rig.steps();
            EXPECT_TRUE(std::all_of(steps.begin(), steps.end(),
                                    [](const auto& s) { return s == "read_primary" || s == "accessibility"; }));
        }
    }
}

TEST(CaptureSelectedText, AReplacementGoesBackToTheWindowAndThePlaceOfTheSelection) {
    Rig rig;
    auto editor = named("Mousepad", "mousepad");
    editor.id = "0x4a00007";
    rig.focused = editor;
    rig.accessible = platform::AccessibleSelection{"read", true, ":1.42,/org/a11y/atspi/accessible/7,0,4,99"};
    auto captured = capture_selected_text(rig.devices());
    ASSERT_TRUE(captured.has_value());
    EXPECT_EQ(captured->paste_target, "0x4a00007 :1.42,/org/a11y/atspi/accessible/7,0,4,99");
    rig.accessible = platform::AccessibleSelection{"read", true, ""};  // it spans other objects
    EXPECT_EQ(capture_selected_text(rig.devices())->paste_target, "0x4a00007");
}

TEST(CopySelectedText, NeverSendsCtrlCWhereItIsACommand) {
    for (const auto& window : {named("URxvt", "urxvt"), named("Emacs", "emacs"), named("Gvim", "gvim")}) {
        SCOPED_TRACE(window.window_class);
        Rig rig;
        rig.clipboard->take_from_outside(RICH_CONTENT);
        rig.selection = "copied";
        rig.focused = window;
        EXPECT_EQ(copy_selected_text(rig.devices()), "");
        EXPECT_TRUE(rig.steps().empty());
        EXPECT_TRUE(rig.keys->calls().empty());
    }
}

TEST(CopyKeyIsACommand, KnowsTerminalsEmacsVimAndMachineViewersByClassOrInstance) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"XTerm", "xterm", true},
        {"URxvt", "urxvt", true},
        {"Gnome-terminal", "gnome-terminal-server", true},
        {"konsole", "konsole", true},
        {"Xfce4-terminal", "xfce4-terminal", true},
        {"Alacritty", "Alacritty", true},
        {"kitty", "kitty", true},
        {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", true},
        {"foot", "foot", true},
        {"st-256color", "st-256color", true},
        {"", "terminator", true},
        {"ConsoleWindowClass", "", true},
        {"CASCADIA_HOSTING_WINDOW_CLASS", "", true},
        {"Emacs", "emacs", true},
        {"Gvim", "gvim", true},
        {"nvim-qt", "nvim-qt", true},
        {"neovide", "neovide", true},
        {"Vncviewer", "vncviewer", true},
        {"VirtualBox Machine", "VirtualBoxVM", true},
        {"Remote-viewer", "remote-viewer", true},
        // Wayland application ids.
        {"org.gnome.Terminal", "org.gnome.Terminal", true},
        {"org.gnome.Ptyxis", "org.gnome.Ptyxis", true},
        {"org.kde.konsole", "org.kde.konsole", true},
        {"com.mitchellh.ghostty", "com.mitchellh.ghostty", true},
        {"org.gnome.TextEditor", "org.gnome.TextEditor", false},
        {"Gedit", "gedit", false},
        {"Mousepad", "mousepad", false},
        {"FeatherPad", "featherpad", false},
        {"firefox-esr", "Navigator", false},
        {"libreoffice-writer", "libreoffice", false},
        {"Stalonetray", "stalonetray", false},
        {"Emacsy", "vimish", false},
        {"", "", false},
    };
    for (const auto& [window_class, instance, command] : cases)
        EXPECT_EQ(platform::copy_key_is_a_command(named(window_class, instance)), command)
            << window_class << " / " << instance;
}

}  // namespace
}  // namespace penwick::capture
