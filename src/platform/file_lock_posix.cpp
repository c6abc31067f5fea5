#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace mlv::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto poll_interval = std::chrono::milliseconds(20);

std::runtime_error failure(const std::string& what, const std::filesystem::path& path, int error) {
    return std::runtime_error(what + " " + path.string() + ": " + std::generic_category().message(error));
}

// Opened or created owner-only; one left open to others by an older version loses
// their access (a file owned by someone else keeps its mode).
int open_lock_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw failure("Cannot open the lock file", path, errno);
    struct stat status {};
    if (::fstat(fd, &status) == 0 && (status.st_mode & 0177) != 0) ::fchmod(fd, 0600);
    return fd;
}

// Whether the lock was taken: false when another holds it. Closes `fd` and throws on
// any other failure.
bool lock(int fd, const std::filesystem::path& path, bool wait) {
    int result = 0;
    while ((result = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
    if (result == 0) return true;
    const int error = errno;
    if (error == EWOULDBLOCK) return false;
    ::close(fd);
    throw failure("Cannot lock", path, error);
}

std::string read_holder(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) return {};
    std::string holder(text, static_cast<std::size_t>(got));
    return holder.substr(0, holder.find_first_not_of("0123456789"));
}

// A file that already names this process is left as it is: a lock taken for each log
// line would otherwise truncate and rewrite it each time, and ext4 writes a file
// truncated to nothing out to the disk when it is closed.
bool write_holder(int fd) {
    const std::string pid = std::to_string(::getpid()) + "\n";
    char text[32] = {};
    if (::pread(fd, text, sizeof text - 1, 0) == static_cast<ssize_t>(pid.size()) && pid == text) return true;
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& path) : handle_(open_lock_file(path)) {
    lock(static_cast<int>(handle_), path, true);
    // The process id only names the holder to those who give up waiting.
    write_holder(static_cast<int>(handle_));
}

FileLock::FileLock(const std::filesystem::path& path, std::chrono::milliseconds wait) : handle_(open_lock_file(path)) {
    const int fd = static_cast<int>(handle_);
    const auto deadline = Clock::now() + wait;
    while (!lock(fd, path, false)) {
        if (Clock::now() >= deadline) {
            std::string holder = read_holder(fd);
            ::close(fd);
            throw LockBusy(path, std::move(holder), wait);
        }
        std::this_thread::sleep_for(poll_interval);
    }
    write_holder(fd);
}

FileLock::~FileLock() { ::close(static_cast<int>(handle_)); }

SyncLock::~SyncLock() { ::close(static_cast<int>(handle_)); }

std::variant<std::unique_ptr<SyncLock>, std::string> SyncLock::try_take(const std::filesystem::path& path) {
    const int fd = open_lock_file(path);
    if (!lock(fd, path, false)) {
        std::string holder = read_holder(fd);
        ::close(fd);
        return holder;
    }
    if (!write_holder(fd)) {
        const int error = errno;
        ::close(fd);
        throw failure("Cannot write", path, error);
    }
    return std::unique_ptr<SyncLock>(new SyncLock(fd));
}

}  // namespace mlv::platform
