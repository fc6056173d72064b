// The copy keys as the system sees them: a low-level keyboard hook records
// every record the real capture injects.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/clipboard_capture.hpp"
#include "platform/clipboard.hpp"
#include "platform/windows/key_records.hpp"

namespace penwick {
namespace {

using platform::Key;
using platform::KeyAction;

struct Seen {
    DWORD vk, scan, flags;
    ULONG_PTR extra;
};

std::mutex seen_mutex;
std::condition_variable seen_changed;
std::vector<Seen> seen;

LRESULT CALLBACK record_key(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
        std::lock_guard lock(seen_mutex);
        seen.push_back({key->vkCode, key->scanCode, key->flags, key->dwExtraInfo});
        seen_changed.notify_all();
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Runs a WH_KEYBOARD_LL hook on a thread of its own for its lifetime.
class KeyboardHook {
public:
    KeyboardHook() {
        std::promise<DWORD> started;
        auto id = started.get_future();
        thread_ = std::thread([&started] {
            HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, record_key, GetModuleHandleW(nullptr), 0);
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here
            started.set_value(hook ? GetCurrentThreadId() : 0);
            while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
            if (hook) UnhookWindowsHookEx(hook);
        });
        thread_id_ = id.get();
    }
    ~KeyboardHook() {
        PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
    }
    bool ok() const { return thread_id_ != 0; }

private:
    std::thread thread_;
    DWORD thread_id_ = 0;
};

TEST(KeyRecords, EachCallIsOneInjectionOfKeyboardRecordsAsTheTableSays) {
    struct Row {
        Key key;
        KeyAction action;
        WORD vk;
        std::vector<DWORD> flags;  // one per record
    };
    const Row rows[] = {
        {Key::Control, KeyAction::Release, 0x11, {KEYEVENTF_KEYUP}},
        {Key::Alt, KeyAction::Release, 0x12, {KEYEVENTF_KEYUP}},
        {Key::Shift, KeyAction::Release, 0x10, {KEYEVENTF_KEYUP}},
        {Key::Space, KeyAction::Release, 0x20, {KEYEVENTF_KEYUP}},
        {Key::Tab, KeyAction::Release, 0x09, {KEYEVENTF_KEYUP}},
        {Key::Control, KeyAction::Press, 0x11, {0}},
        {Key::C, KeyAction::Click, 0x43, {0, KEYEVENTF_KEYUP}},
        {Key::V, KeyAction::Click, 0x56, {0, KEYEVENTF_KEYUP}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(to_string(row.key)) + " " + std::string(to_string(row.action)));
        const auto records = platform::windows::key_records(row.key, row.action);
        ASSERT_EQ(records.size(), row.flags.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].type, static_cast<DWORD>(INPUT_KEYBOARD));
            EXPECT_EQ(records[i].ki.wVk, row.vk);
            EXPECT_EQ(records[i].ki.wScan, 0);
            EXPECT_EQ(records[i].ki.dwFlags, row.flags[i]);
            EXPECT_EQ(records[i].ki.time, 0u);
            EXPECT_EQ(records[i].ki.dwExtraInfo, 100u);
        }
    }
}

TEST(KeyRecords, TheCaptureInjectsTheCopyKeysInOrderAndGivesTheClipboardBack) {
    auto clipboard = platform::system_clipboard();
    ASSERT_TRUE(clipboard.has_value()) << clipboard.error();
    ASSERT_TRUE((*clipboard)->write_text("kept text"));
    {
        std::lock_guard lock(seen_mutex);
        seen.clear();
    }
    KeyboardHook hook;
    ASSERT_TRUE(hook.ok());

    auto copied = capture::copy_selected_text();
    ASSERT_TRUE(copied.has_value()) << copied.error();
    EXPECT_EQ(*copied, "");  // nothing is selected on this desktop

    struct Expected {
        DWORD vk;
        bool up;
    };
    const Expected expected[] = {{0x11, true},  {0x12, true},  {0x10, true}, {0x20, true}, {0x09, true},
                                 {0x11, false}, {0x43, false}, {0x43, true}, {0x11, true}};
    std::unique_lock lock(seen_mutex);
    seen_changed.wait_for(lock, std::chrono::seconds(5), [] { return seen.size() >= 9; });
    ASSERT_EQ(seen.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        EXPECT_EQ(seen[i].vk, expected[i].vk);
        EXPECT_EQ((seen[i].flags & LLKHF_UP) != 0, expected[i].up);
        EXPECT_NE(seen[i].flags & LLKHF_INJECTED, 0u);
        EXPECT_EQ(seen[i].flags & LLKHF_EXTENDED, 0u);
        EXPECT_EQ(seen[i].extra, 100u);
    }
    lock.unlock();
    EXPECT_EQ((*clipboard)->read_text(), "kept text");
}

}  // namespace
}  // namespace penwick
