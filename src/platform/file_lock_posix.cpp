#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace mlv::platform {
namespace {

std::runtime_error failure(const std::string& what, const std::filesystem::path& path, int error) {
    return std::runtime_error(what + " " + path.string() + ": " + std::generic_category().message(error));
}

std::string read_holder(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) return {};
    std::string holder(text, static_cast<std::size_t>(got));
    return holder.substr(0, holder.find_first_not_of("0123456789"));
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw failure("Cannot open the lock file", path, errno);
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            throw failure("Cannot lock", path, error);
        }
    }
    handle_ = fd;
}

FileLock::~FileLock() { ::close(static_cast<int>(handle_)); }

SyncLock::~SyncLock() { ::close(static_cast<int>(handle_)); }

std::variant<std::unique_ptr<SyncLock>, std::string> SyncLock::try_take(const std::filesystem::path& path) {
    // Readable by all, so that any local user can be told which process holds it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw failure("Cannot open the lock file", path, errno);
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
    if (result != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            std::string holder = read_holder(fd);
            ::close(fd);
            return holder;
        }
        ::close(fd);
        throw failure("Cannot lock", path, error);
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        const int error = errno;
        ::close(fd);
        throw failure("Cannot write", path, error);
    }
    return std::unique_ptr<SyncLock>(new SyncLock(fd));
}

}  // namespace mlv::platform
