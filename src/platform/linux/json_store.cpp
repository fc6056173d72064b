#include "platform/json_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace penwick::platform {
namespace {

namespace fs = std::filesystem;

std::string os_error(int error) { return std::system_category().message(error); }

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

bool write_all(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool fsync_retrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Saves and the sweep of stale temporary files of this process take turns, so
// the sweep never removes the file a save is still writing. Another process
// saving the same store holds a lock on its temporary file instead.
std::mutex& temporary_files_mutex() {
    static std::mutex mutex;
    return mutex;
}

// ".settings.json.XXXXXX": the temporary file a save of `path` writes.
std::string temporary_prefix(const fs::path& path) { return "." + path.filename().string() + "."; }
constexpr std::size_t TEMPORARY_SUFFIX_LENGTH = 6;  // what mkstemp puts for "XXXXXX"

// Removes the temporary files that saves of `path` left behind when they were
// killed before the rename. A file whose lock another process holds belongs
// to a save in progress and stays. Failures leave the file where it is.
void remove_stale_temporaries(const fs::path& path) {
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string prefix = temporary_prefix(path);
    std::lock_guard turn(temporary_files_mutex());
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + TEMPORARY_SUFFIX_LENGTH || !name.starts_with(prefix)) continue;
        Fd file{::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
        struct stat info {};
        if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) continue;
        ::unlink(it->path().c_str());
    }
}

}  // namespace

Result<JsonStore> JsonStore::open_file(fs::path path) {
    remove_stale_temporaries(path);
    const auto refused = [&](const std::string& why) { return fail("Could not read " + path.string() + ": " + why); };
    // Opened without blocking: a FIFO put where the file goes must not hold
    // the caller (and the start-up) until somebody writes to it.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) {
        if (errno == ENOENT) return JsonStore(std::move(path), Json::object());
        return refused(os_error(errno));
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return refused(os_error(errno));
    if (!S_ISREG(info.st_mode)) return refused("it is not a regular file");
    if (info.st_size > static_cast<off_t>(MAX_STORE_FILE_BYTES)) return refused(too_large_text());
    std::string content;
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return refused(os_error(errno));
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
        // It may grow while it is read.
        if (content.size() > MAX_STORE_FILE_BYTES) return refused(too_large_text());
    }
    return from_content(std::move(path), content);
}

Result<void> JsonStore::save() const {
    std::lock_guard saving(save_mutex_);
    auto snap = snapshot();
    if (!snap) return fail(snap.error());
    const fs::path& path = snap->path;
    const std::string& content = snap->content;
    const auto failed = [&](const std::string& step, int error) {
        return fail("Could not save " + path.string() + ": " + step + ": " + os_error(error));
    };

    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("Could not save " + path.string() + ": creating the folder: " + ec.message());

    // The new content goes to a temporary file beside the target, so the
    // rename below stays within one file system and is atomic.
    // It is locked while it exists, so a sweep by another process leaves it.
    std::string temp = (folder / (temporary_prefix(path) + "XXXXXX")).string();
    std::vector<char> temp_name(temp.begin(), temp.end());
    temp_name.push_back('\0');
    std::lock_guard turn(temporary_files_mutex());
    Fd file{::mkostemp(temp_name.data(), O_CLOEXEC)};
    if (file.fd < 0) return failed("creating a temporary file", errno);
    ::flock(file.fd, LOCK_EX);
    temp.assign(temp_name.data());
    const auto discard = [&](const std::string& step, int error) {
        ::unlink(temp.c_str());
        return failed(step, error);
    };
    if (::fchmod(file.fd, 0644) != 0) return discard("setting permissions", errno);
    if (!write_all(file.fd, content)) return discard("writing", errno);
    if (!fsync_retrying(file.fd)) return discard("flushing to disk", errno);
    // Renamed while still open and locked; closed once it has its name.
    if (::rename(temp.c_str(), path.c_str()) != 0) return discard("replacing the file", errno);
    if (::close(file.release()) != 0) return failed("closing", errno);

    // Make the rename itself durable.
    Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0) return failed("opening the folder", errno);
    if (!fsync_retrying(dir.fd)) return failed("flushing the folder", errno);
    return {};
}

}  // namespace penwick::platform
