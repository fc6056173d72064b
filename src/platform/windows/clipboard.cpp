// The Windows clipboard. Every operation runs on one thread of its own whose
// message-only window is the clipboard's owner while this program's content is
// on it. A clipboard that another program holds open is retried for a short
// while before the operation fails.
//
// A format's name is its registered name ("HTML Format", "PNG"), or for the
// predefined formats the constant's name ("CF_UNICODETEXT", "CF_DIB"), or
// "#<number>" for a predefined number without a name. Formats whose data are
// memory blocks are saved byte for byte; an enhanced metafile is saved as its
// bits. Handles that are not data (bitmaps and palettes, which Windows makes
// from the DIB formats it saves anyway, owner-display and private formats)
// are not part of the content.
#include <array>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/clipboard.hpp"
#include "platform/windows/message_thread.hpp"
#include "platform/windows/wide_text.hpp"

namespace penwick::platform {
namespace {

using namespace std::chrono_literals;
using windows::error_text;

constexpr int OPEN_ATTEMPTS = 20;
constexpr auto OPEN_PAUSE = 10ms;

constexpr std::array<std::pair<UINT, const char*>, 17> PREDEFINED = {{
    {CF_TEXT, "CF_TEXT"},
    {CF_BITMAP, "CF_BITMAP"},
    {CF_METAFILEPICT, "CF_METAFILEPICT"},
    {CF_SYLK, "CF_SYLK"},
    {CF_DIF, "CF_DIF"},
    {CF_TIFF, "CF_TIFF"},
    {CF_OEMTEXT, "CF_OEMTEXT"},
    {CF_DIB, "CF_DIB"},
    {CF_PALETTE, "CF_PALETTE"},
    {CF_PENDATA, "CF_PENDATA"},
    {CF_RIFF, "CF_RIFF"},
    {CF_WAVE, "CF_WAVE"},
    {CF_UNICODETEXT, "CF_UNICODETEXT"},
    {CF_ENHMETAFILE, "CF_ENHMETAFILE"},
    {CF_HDROP, "CF_HDROP"},
    {CF_LOCALE, "CF_LOCALE"},
    {CF_DIBV5, "CF_DIBV5"},
}};

bool is_handle_format(UINT format) {
    return format == CF_BITMAP || format == CF_PALETTE || format == CF_METAFILEPICT || format == CF_OWNERDISPLAY ||
           format == CF_DSPTEXT || format == CF_DSPBITMAP || format == CF_DSPMETAFILEPICT ||
           format == CF_DSPENHMETAFILE || (format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST) ||
           (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST);
}

std::string format_name(UINT format) {
    for (const auto& [id, name] : PREDEFINED)
        if (id == format) return name;
    std::array<wchar_t, 256> name{};
    const int length = GetClipboardFormatNameW(format, name.data(), static_cast<int>(name.size()));
    if (length > 0) {
        if (auto utf8 = windows::to_utf8(std::wstring_view(name.data(), static_cast<std::size_t>(length))))
            return *utf8;
    }
    return "#" + std::to_string(format);
}

Result<UINT> format_id(const std::string& name) {
    for (const auto& [id, predefined] : PREDEFINED)
        if (name == predefined) return id;
    if (name.size() > 1 && name[0] == '#') {
        try {
            return static_cast<UINT>(std::stoul(name.substr(1)));
        } catch (const std::exception&) {
        }
    }
    auto wide = windows::to_wide(name);
    if (!wide || wide->empty()) return fail("Cannot restore the clipboard format \"" + name + "\"");
    const UINT id = RegisterClipboardFormatW(wide->c_str());
    if (!id) return fail("RegisterClipboardFormatW(\"" + name + "\") failed: " + error_text(GetLastError()));
    return id;
}

HGLOBAL global_copy(const void* data, std::size_t size) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!memory) return nullptr;
    void* target = GlobalLock(memory);
    if (!target) {
        GlobalFree(memory);
        return nullptr;
    }
    if (size) std::memcpy(target, data, size);
    GlobalUnlock(memory);
    return memory;
}

class Win32Clipboard : public Clipboard {
public:
    explicit Win32Clipboard(std::unique_ptr<windows::MessageThread> thread) : thread_(std::move(thread)) {}

    Result<ClipboardContent> save() override {
        return on_thread<ClipboardContent>([&]() -> Result<ClipboardContent> {
            if (auto opened = open(); !opened) return fail(opened.error());
            ClipboardContent content;
            UINT format = 0;
            while ((format = EnumClipboardFormats(format)) != 0) {
                if (is_handle_format(format)) continue;
                auto data = read_format(format);
                if (!data) continue;  // offered but not given: nothing to keep
                const std::string name = format_name(format);
                content.push_back({name, name, 8, std::move(*data)});
            }
            CloseClipboard();
            return content;
        });
    }

    Result<std::string> read_text() override {
        return on_thread<std::string>([&]() -> Result<std::string> {
            if (auto opened = open(); !opened) return fail(opened.error());
            auto data = read_format(CF_UNICODETEXT);
            CloseClipboard();
            if (!data) return fail("The clipboard holds no text");
            std::wstring text(data->size() / sizeof(wchar_t), L'\0');
            std::memcpy(text.data(), data->data(), text.size() * sizeof(wchar_t));
            text.resize(std::wcslen(text.c_str()));  // up to the first NUL
            auto utf8 = windows::to_utf8(text);
            if (!utf8) return fail("The clipboard's text is not valid UTF-16");
            return *utf8;
        });
    }

    Result<void> write_text(std::string_view text) override {
        auto item = unicode_text(text);
        if (!item) return fail(item.error());
        return restore({std::move(*item)});
    }

    // Windows' clipboard history, its cloud clipboard and the monitors that
    // follow the convention leave out content that offers this format.
    Result<void> write_transient_text(std::string_view text) override {
        auto item = unicode_text(text);
        if (!item) return fail(item.error());
        return restore({std::move(*item), {EXCLUDE_FROM_MONITORS, EXCLUDE_FROM_MONITORS, 8, {}}});
    }

    Result<void> restore(const ClipboardContent& content) override {
        return on_thread<void>([&]() -> Result<void> {
            std::vector<std::pair<UINT, const ClipboardFormat*>> formats;
            for (const auto& item : content) {
                auto id = format_id(item.target);
                if (!id) return fail(id.error());
                formats.emplace_back(*id, &item);
            }
            if (auto opened = open(); !opened) return fail(opened.error());
            if (!EmptyClipboard()) return close_failing("EmptyClipboard failed: ");
            for (const auto& [id, item] : formats) {
                if (auto placed = place(id, item->data); !placed) {
                    CloseClipboard();
                    return placed;
                }
            }
            if (!CloseClipboard()) return fail("CloseClipboard failed: " + error_text(GetLastError()));
            return {};
        });
    }

    Result<void> clear() override { return restore({}); }

private:
    static constexpr const char* EXCLUDE_FROM_MONITORS = "ExcludeClipboardContentFromMonitorProcessing";

    static Result<ClipboardFormat> unicode_text(std::string_view text) {
        auto wide = windows::to_wide(text);
        if (!wide) return fail("The text is not valid UTF-8");
        std::vector<std::uint8_t> bytes((wide->size() + 1) * sizeof(wchar_t), 0);
        std::memcpy(bytes.data(), wide->data(), wide->size() * sizeof(wchar_t));
        return ClipboardFormat{"CF_UNICODETEXT", "CF_UNICODETEXT", 8, std::move(bytes)};
    }

    template <class T, class Work>
    Result<T> on_thread(Work&& work) {
        std::lock_guard lock(mutex_);
        Result<T> result = fail("The clipboard thread did not answer");
        thread_->run([&] { result = work(); });
        return result;
    }

    Result<void> open() {
        for (int attempt = 1;; ++attempt) {
            if (OpenClipboard(thread_->window())) return {};
            if (attempt == OPEN_ATTEMPTS)
                return fail("The clipboard is held by another program: OpenClipboard failed: " +
                            error_text(GetLastError()));
            std::this_thread::sleep_for(OPEN_PAUSE);
        }
    }

    Result<void> close_failing(const std::string& what) {
        const DWORD error = GetLastError();
        CloseClipboard();
        return fail(what + error_text(error));
    }

    static std::optional<std::vector<std::uint8_t>> read_format(UINT format) {
        HANDLE handle = GetClipboardData(format);
        if (!handle) return std::nullopt;
        if (format == CF_ENHMETAFILE) {
            auto metafile = static_cast<HENHMETAFILE>(handle);
            const UINT size = GetEnhMetaFileBits(metafile, 0, nullptr);
            std::vector<std::uint8_t> bits(size);
            if (size == 0 || GetEnhMetaFileBits(metafile, size, bits.data()) != size) return std::nullopt;
            return bits;
        }
        const SIZE_T size = GlobalSize(handle);
        const void* data = GlobalLock(handle);
        if (!data) return size == 0 ? std::optional(std::vector<std::uint8_t>{}) : std::nullopt;
        std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(data),
                                        static_cast<const std::uint8_t*>(data) + size);
        GlobalUnlock(handle);
        return bytes;
    }

    static Result<void> place(UINT format, const std::vector<std::uint8_t>& data) {
        HANDLE handle = nullptr;
        if (format == CF_ENHMETAFILE) {
            handle = SetEnhMetaFileBits(static_cast<UINT>(data.size()), data.data());
        } else {
            handle = global_copy(data.data(), data.size());
        }
        if (!handle)
            return fail("Cannot hold the clipboard data of " + format_name(format) + ": " + error_text(GetLastError()));
        if (!SetClipboardData(format, handle)) {
            const DWORD error = GetLastError();
            if (format == CF_ENHMETAFILE)
                DeleteEnhMetaFile(static_cast<HENHMETAFILE>(handle));
            else
                GlobalFree(handle);
            return fail("SetClipboardData(" + format_name(format) + ") failed: " + error_text(error));
        }
        return {};
    }

    std::mutex mutex_;  // one operation at a time
    std::unique_ptr<windows::MessageThread> thread_;
};

}  // namespace

Result<std::shared_ptr<Clipboard>> system_clipboard() {
    static std::mutex mutex;
    static std::shared_ptr<Clipboard> clipboard;
    std::lock_guard lock(mutex);
    if (clipboard) return clipboard;
    auto thread = windows::MessageThread::start(L"PenwickClipboardOwner");
    if (!thread) return fail("Cannot open the clipboard: " + thread.error());
    clipboard = std::make_shared<Win32Clipboard>(std::move(*thread));
    return clipboard;
}

}  // namespace penwick::platform
