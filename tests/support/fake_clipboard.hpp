#pragma once
// An in-memory clipboard for tests: holds its content in a public field,
// records every operation through `trace`, and fails an operation on request.
// It reads and refuses what the X11 clipboard reads and refuses: text from
// UTF-8 or Latin-1 formats, and no malformed format data on restore.
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/latin1.hpp"
#include "platform/clipboard.hpp"

namespace penwick::platform {

class FakeClipboard : public Clipboard {
public:
    // A text item as a clipboard owner offers it.
    static ClipboardFormat text_item(std::string_view text) {
        return {"UTF8_STRING", "UTF8_STRING", 8, {text.begin(), text.end()}};
    }

    // Takes the clipboard as another application would (no trace entry).
    void take_from_outside(ClipboardContent next) {
        std::lock_guard lock(mutex_);
        content_ = std::move(next);
        taken_from_outside_ = true;
    }
    ClipboardContent content() const {
        std::lock_guard lock(mutex_);
        return content_;
    }

    // A set text makes every call of that operation fail with it.
    std::optional<std::string> save_error;
    std::optional<std::string> read_error;
    std::optional<std::string> write_error;
    std::optional<std::string> restore_error;
    // Called with "save", "read_text", "write_text <text>",
    // "write_transient_text <text>", "restore <n> formats", "clear".
    std::function<void(const std::string&)> trace;

    Result<ClipboardContent> save() override {
        note("save");
        if (save_error) return fail(*save_error);
        return content();
    }
    Result<std::string> read_text() override {
        note("read_text");
        if (read_error) return fail(*read_error);
        std::lock_guard lock(mutex_);
        if (content_.empty()) return fail("The clipboard is empty");
        for (std::string_view target : {"UTF8_STRING", "text/plain;charset=utf-8"})
            if (const auto* item = find(target)) return std::string(item->data.begin(), item->data.end());
        if (const auto* item = find("STRING")) return latin1_to_utf8(item->data);
        return fail("The clipboard holds no text");
    }
    Result<void> write_text(std::string_view text) override {
        note("write_text " + std::string(text));
        if (write_error) return fail(*write_error);
        set_own({text_item(text)});
        return {};
    }
    // Holds the text with the mark the X11 clipboard gives it.
    Result<void> write_transient_text(std::string_view text) override {
        note("write_transient_text " + std::string(text));
        if (write_error) return fail(*write_error);
        set_own({text_item(text),
                 {"x-kde-passwordManagerHint", "x-kde-passwordManagerHint", 8, {'s', 'e', 'c', 'r', 'e', 't'}}});
        return {};
    }
    Result<void> restore(const ClipboardContent& saved) override {
        note(saved.empty() ? "clear" : "restore " + std::to_string(saved.size()) + " formats");
        if (restore_error) return fail(*restore_error);
        for (const auto& item : saved) {
            if (item.target.empty() || item.type.empty() ||
                (item.format != 8 && item.format != 16 && item.format != 32) ||
                item.data.size() % static_cast<std::size_t>(item.format / 8) != 0)
                return fail("Cannot restore the clipboard format \"" + item.target + "\": malformed data");
        }
        set_own(saved);
        return {};
    }
    // Answers at once whether another application took the clipboard since
    // this one last wrote it (the fake's copies land synchronously).
    Result<bool> wait_for_other_owner(std::chrono::milliseconds) override {
        note("wait");
        std::lock_guard lock(mutex_);
        return taken_from_outside_;
    }
    Result<void> clear() override { return restore({}); }

private:
    const ClipboardFormat* find(std::string_view target) const {
        for (const auto& item : content_)
            if (item.target == target && item.format == 8) return &item;
        return nullptr;
    }
    void note(const std::string& what) {
        if (trace) trace(what);
    }
    void set_own(ClipboardContent next) {
        std::lock_guard lock(mutex_);
        content_ = std::move(next);
        taken_from_outside_ = false;
    }
    mutable std::mutex mutex_;
    ClipboardContent content_;
    bool taken_from_outside_ = false;
};

}  // namespace penwick::platform
