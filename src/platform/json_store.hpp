#pragma once
// A key-value store persisted as one JSON file.
//
// `JsonStoreFolder` is the store facility: it opens stores by file name in one
// folder (the application data directory unless a folder is given, as tests
// do). A `JsonStore` is one opened file: a JSON object of keys and values held
// in memory; `save` writes it back whole.
//
// Saving is atomic: the new content goes to a temporary file in the same
// folder, which is flushed to disk and renamed over the old file, and the
// folder is flushed too. A crash or a power loss at any moment leaves either
// the old file or the new one, never a torn one.
//
// Every operation is safe to call from any thread. Errors are readable texts
// naming the file and the cause.
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace penwick::platform {

// The most a store's file may hold; the settings need a few hundred bytes.
inline constexpr std::size_t MAX_STORE_FILE_BYTES = 1u << 20;
// Why a longer file is not read.
inline std::string too_large_text() {
    return "it holds more than " + std::to_string(MAX_STORE_FILE_BYTES >> 20) + " MiB";
}

class JsonStore {
public:
    // Opens the store of `path`. A missing file gives an empty store; a file
    // that cannot be read, is not JSON, or does not hold a JSON object fails
    // (it is never overwritten by a store that could not read it), and so
    // does, at once and unread, anything but a regular file (a FIFO, a
    // folder, a device) and a file over MAX_STORE_FILE_BYTES.
    static Result<JsonStore> open_file(std::filesystem::path path);

    JsonStore(JsonStore&& other) noexcept;
    JsonStore& operator=(JsonStore&& other) noexcept;

    // The value under `key`, or nothing.
    std::optional<Json> get(std::string_view key) const;
    // Replaces whatever `key` held.
    void set(std::string_view key, Json value);
    // Writes the whole store to its file, creating the folder and the file.
    Result<void> save() const;

    const std::filesystem::path& path() const { return path_; }

private:
    JsonStore(std::filesystem::path path, Json entries);
    // The store a file's `content` holds: what every backend's open_file does
    // once it has read the file.
    static Result<JsonStore> from_content(std::filesystem::path path, const std::string& content);
    // The path and the content a save writes, taken together under the lock.
    struct Snapshot {
        std::filesystem::path path;
        std::string content;
    };
    Result<Snapshot> snapshot() const;

    std::filesystem::path path_;
    Json entries_;                   // always an object
    mutable std::mutex mutex_;       // guards entries_
    mutable std::mutex save_mutex_;  // one save at a time, so the last save holds the latest content
};

class JsonStoreFolder {
public:
    // Stores in the application data directory, found at each open.
    JsonStoreFolder() = default;
    // Stores in `folder`.
    explicit JsonStoreFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Opens the store of `file_name` (a plain file name such as "settings.json").
    Result<JsonStore> open(std::string_view file_name) const;

    // The folder the stores live in.
    Result<std::filesystem::path> folder() const;

private:
    std::optional<std::filesystem::path> folder_;
};

}  // namespace penwick::platform
