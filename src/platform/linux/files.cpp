#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace penwick::platform {
namespace {

std::string errno_text() { return std::strerror(errno); }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting the failure (a deferred write error shows here).
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

Result<void> write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail("could not write the new program file: " + errno_text());
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

void append_to_file(const char* path, const char* data, std::size_t size) noexcept {
    if (!path[0]) return;
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            break;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    ::close(fd);
}

void keep_from_child_processes(std::FILE* file) noexcept {
    if (!file) return;
    const int fd = ::fileno(file);
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

Result<void> replace_program_file(const std::filesystem::path& executable, std::string_view content) {
    const auto directory = executable.parent_path();
    std::string temp = (directory / ("." + executable.filename().string() + ".update-XXXXXX")).string();
    FileDescriptor file(::mkostemp(temp.data(), O_CLOEXEC));
    if (file.get() < 0)
        return fail("could not create the new program file in " + directory.string() + ": " + errno_text());

    auto discard = [&temp](std::string message) {
        ::unlink(temp.c_str());
        return fail(std::move(message));
    };
    if (auto written = write_all(file.get(), content); !written) return discard(written.error());
    if (::fchmod(file.get(), 0755) != 0)
        return discard("could not make the new program file executable: " + errno_text());
    if (::fsync(file.get()) != 0) return discard("could not flush the new program file: " + errno_text());
    if (!file.close()) return discard("could not write the new program file: " + errno_text());
    if (::rename(temp.c_str(), executable.c_str()) != 0)
        return discard("could not replace " + executable.string() + ": " + errno_text());

    // Make the rename itself durable; the new file is in place either way.
    if (int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace penwick::platform
