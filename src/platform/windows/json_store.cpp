// The JSON store on Windows: the new content is written to a temporary file
// beside the target, flushed, and moved over the target with
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
#include "platform/json_store.hpp"

#include <fstream>
#include <iterator>

#include "platform/windows/wide_text.hpp"

namespace penwick::platform {
namespace {

namespace fs = std::filesystem;

struct Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

}  // namespace

Result<JsonStore> JsonStore::open_file(fs::path path) {
    std::error_code exists_error;
    if (!fs::exists(path, exists_error) && !exists_error) return JsonStore(std::move(path), Json::object());
    const auto refused = [&](const std::string& why) { return fail("Could not read " + path.string() + ": " + why); };
    std::error_code kind_error;
    if (!fs::is_regular_file(path, kind_error) && !kind_error) return refused("it is not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("Could not read " + path.string() + ": " + windows::error_text(GetLastError()));
    std::string content;
    char buffer[16384];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (content.size() > MAX_STORE_FILE_BYTES) return refused(too_large_text());
    }
    if (in.bad()) return fail("Could not read " + path.string());
    return from_content(std::move(path), content);
}

Result<void> JsonStore::save() const {
    std::lock_guard saving(save_mutex_);
    auto snap = snapshot();
    if (!snap) return fail(snap.error());
    const fs::path& path = snap->path;
    const std::string& content = snap->content;
    const auto failed = [&](const std::string& step, DWORD error) {
        return fail("Could not save " + path.string() + ": " + step + ": " + windows::error_text(error));
    };
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("Could not save " + path.string() + ": creating the folder: " + ec.message());

    const fs::path temp = folder / (L"." + path.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) +
                                    L"." + std::to_wstring(GetCurrentThreadId()) + L".tmp");
    {
        Handle file{
            CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (file.handle == INVALID_HANDLE_VALUE) return failed("creating a temporary file", GetLastError());
        const auto discard = [&](const std::string& step) {
            const DWORD error = GetLastError();
            CloseHandle(file.handle);
            file.handle = INVALID_HANDLE_VALUE;
            DeleteFileW(temp.c_str());
            return failed(step, error);
        };
        DWORD written = 0;
        if (!WriteFile(file.handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) ||
            written != content.size())
            return discard("writing");
        if (!FlushFileBuffers(file.handle)) return discard("flushing to disk");
    }
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temp.c_str());
        return failed("replacing the file", error);
    }
    return {};
}

}  // namespace penwick::platform
