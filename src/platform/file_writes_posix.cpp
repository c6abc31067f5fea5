/*
 * Writes files through POSIX calls, either by replacing them whole or by appending. A whole write
 * goes to a locked temporary file, is flushed, gets its final name by rename or link, and then has
 * its folder flushed. The lock lasts as long as the TempFile object, and remove_if_abandoned tests
 * that same lock before it deletes anything. Inner helpers throw std::system_error with the bare
 * error number; their callers clean up and rethrow it with the path.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "platform/file_writes.h"

namespace mlv::platform {
namespace {

std::runtime_error failure(const std::string& what, const std::filesystem::path& path, int error) {
    return std::runtime_error(what + " " + path.string() + ": " + std::generic_category().message(error));
}

// The process's umask can still take bits away from these modes.
mode_t creation_mode(FileAccess access) { return access == FileAccess::owner_only ? 0600 : 0666; }

// Loops because write() may take fewer bytes than offered: if 4 of 10 go out, the next round
// offers the other 6. A signal that interrupts before anything is written just repeats the call.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// A file made before its secrets were kept from other users loses their access.
void narrow(int fd, FileAccess access) {
    struct stat status {};
    // Mode 0644 has the bits 044 for others, so it becomes 0600. Shared access leaves the mode
    // alone.
    if (access == FileAccess::owner_only && ::fstat(fd, &status) == 0 && (status.st_mode & 0077) != 0 &&
        ::fchmod(fd, status.st_mode & 0700) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
}

// A flushed temporary file beside its target. Its writer holds a lock on it from
// creation until the file is closed after its rename, so that a cleaner can tell it
// from one whose writer was killed (remove_if_abandoned).
class TempFile {
public:
    // Takes over fd, which the destructor closes; closing also releases the lock. Copying is
    // deleted because two owners would close the same descriptor.
    TempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~TempFile() { ::close(fd_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_;
};

// Writes and flushes a new temporary file beside `target`.
TempFile write_temp(const std::filesystem::path& target, std::string_view bytes, FileAccess access) {
    // The temporary file sits in the target's own folder because rename() and link() cannot cross
    // file systems.
    const std::filesystem::path temp = target.parent_path() / temp_file_name(target.filename().string());
    // O_EXCL makes the open fail if the name already exists, so another writer's file is not
    // opened by accident.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creation_mode(access));
    if (fd < 0) {
        throw failure("Cannot write", target, errno);
    }
    int error = 0;
    try {
        // The lock comes before the first byte: a cleaner takes an unlocked file with content as
        // abandoned, so content must not appear while the file is unlocked.
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                throw std::system_error(errno, std::generic_category());
            }
        }
        write_all(fd, bytes);
        // Flushed before the file gets its final name; otherwise a crash could leave that name on
        // content that had not reached the disk.
        if (::fsync(fd) != 0) {
            error = errno;
        }
    } catch (const std::system_error& e) {
        error = e.code().value();
    }
    // The error number was saved earlier because unlink() and close() may change errno.
    if (error != 0) {
        ::unlink(temp.c_str());
        ::close(fd);
        throw failure("Cannot write", target, error);
    }
    return TempFile(temp, fd);
}

// A rename or link is lasting only once the folder holding it is on the disk.
void sync_folder(const std::filesystem::path& target) {
    // A bare file name has no parent path, and opening an empty path would fail, so the current
    // folder is used.
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw failure("Cannot write", target, errno);
    }
    // Some file systems cannot sync a folder; they say so with EINVAL.
    const int error = ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
    ::close(fd);
    if (error != 0) {
        throw failure("Cannot write", target, error);
    }
}

}  // namespace

std::string_view line_ending() { return "\n"; }

// rename() swaps the name in one step, so a reader opening target gets either the old file or the
// new one. temp lives until the function returns, which keeps the lock past the rename.
void write_replacing(const std::filesystem::path& target, std::string_view bytes, FileAccess access) {
    const TempFile temp = write_temp(target, bytes, access);
    if (::rename(temp.path().c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.path().c_str());
        throw failure("Cannot write", target, error);
    }
    sync_folder(target);
}

// Gives the finished file a second name at target and then drops the temporary one; the content
// stays because target still refers to it.
bool write_if_absent(const std::filesystem::path& target, std::string_view bytes, FileAccess access) {
    const TempFile temp = write_temp(target, bytes, access);
    // link() fails with EEXIST instead of replacing, which rename() would do.
    const int result = ::link(temp.path().c_str(), target.c_str());
    // Saved at once, since the unlink() that follows may overwrite errno. The value counts only
    // when result is not 0.
    const int error = errno;
    ::unlink(temp.path().c_str());
    if (result == 0) {
        sync_folder(target);
        return true;
    }
    if (error == EEXIST) {
        return false;
    }
    throw failure("Cannot write", target, error);
}

void restrict_to_owner(const std::filesystem::path& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return;
        }
        throw failure("Cannot read the access of", target, errno);
    }
    // Keeps the owner's bits and clears the rest: 0640 becomes 0600, and 0755 becomes 0700.
    if ((status.st_mode & 077) != 0 && ::chmod(target.c_str(), status.st_mode & 0700) != 0) {
        throw failure("Cannot restrict the access of", target, errno);
    }
}

void create_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    // Missing parents get the default access; the 0700 below applies to the last folder alone.
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
    if (error) throw failure("Cannot create", folder.parent_path(), error.value());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw failure("Cannot create", folder, errno);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) throw failure("Cannot create", folder, errno);
    // mkdir() also reports EEXIST when the name belongs to something other than a folder.
    if (!S_ISDIR(status.st_mode)) throw failure("Cannot create", folder, ENOTDIR);
    const bool shared = (status.st_mode & S_ISVTX) != 0;
    // The mask 0777 & ~0750 is 027: group write and everything for others. So 0755 and 0770 both
    // become 0750, while 0700 stays. A folder of another user is skipped, as its mode is not this
    // user's to change.
    if (!shared && status.st_uid == ::geteuid() && (status.st_mode & 0777 & ~0750) != 0 &&
        ::chmod(folder.c_str(), status.st_mode & 07750) != 0) {
        throw failure("Cannot restrict the access of", folder, errno);
    }
}

// Opens the file anew for each call, so after a rename by another program the next call creates a
// fresh target. O_APPEND puts each write at the current end, even when several processes append.
void append(const std::filesystem::path& target, std::string_view bytes, FileAccess access) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, creation_mode(access));
    if (fd < 0) {
        throw failure("Cannot append to", target, errno);
    }
    int error = 0;
    try {
        // The mode given to open() counts just for a file it creates, so an existing one is
        // narrowed here, before the new bytes go in.
        narrow(fd, access);
        write_all(fd, bytes);
    } catch (const std::system_error& e) {
        error = e.code().value();
    }
    // close() can report a write error that came late; an earlier error takes precedence.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        throw failure("Cannot append to", target, error);
    }
}

// handle_ is set last. On a failure after the open, fd is closed by hand, because the destructor
// does not run for an object whose constructor throws.
AppendFile::AppendFile(std::filesystem::path path) : path_(std::move(path)) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw failure("Cannot open", path_, errno);
    try {
        narrow(fd, FileAccess::owner_only);
    } catch (const std::system_error& e) {
        ::close(fd);
        throw failure("Cannot restrict", path_, e.code().value());
    }
    handle_ = fd;
}

AppendFile::~AppendFile() { ::close(static_cast<int>(handle_)); }

// Writes to the file opened at construction, so bytes keep going to it even after it is renamed.
void AppendFile::append(std::string_view bytes) {
    try {
        write_all(static_cast<int>(handle_), bytes);
    } catch (const std::system_error& e) {
        throw failure("Cannot append to", path_, e.code().value());
    }
}

// The descriptor was opened with O_APPEND, so the next append starts at offset 0 and leaves no
// gap.
void AppendFile::clear() {
    if (::ftruncate(static_cast<int>(handle_), 0) != 0) throw failure("Cannot empty", path_, errno);
}

// Returns false for a missing file and, through O_NOFOLLOW, for a symbolic link.
bool remove_if_abandoned(const std::filesystem::path& temp) {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool abandoned = false;
    struct stat status {};
    // LOCK_NB makes this fail at once while a writer holds the lock, and the file is then kept. An
    // unlocked empty file goes after 61 seconds but not yet at 60.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &status) == 0) {
        // Unlocked with content: its writer has let go of it. Empty and new: its
        // writer may not have taken the lock yet.
        abandoned = status.st_size > 0 || std::time(nullptr) - status.st_mtime > abandoned_temp_age_seconds;
    }
    // The unlink happens while this function still holds the lock, so two cleaners do not judge
    // the same file at once.
    const bool removed = abandoned && ::unlink(temp.c_str()) == 0;
    ::close(fd);
    return removed;
}

}  // namespace mlv::platform
