/*
 * Implements the whole-file operations on Linux with raw descriptors. replace_file_contents first
 * sweeps leftover temporaries, then creates a new file beside the target with mkostemp, writes and
 * fsyncs it, and closes it. It then renames the file over the target and fsyncs the folder.
 * TemporaryFile unlinks the new file on every early return until keep() runs after the rename. The
 * sweep matches exactly the prefix and six-character suffix that the mkostemp pattern produces.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/descriptor_linux.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace platform {
namespace {

core::Error last_error() {
    return core::make_error(last_system_error_text());
}

// Removes the temporary file unless it has been renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    std::string path_;
};

// The name of a new file beside path before it is renamed into place; six
// characters of mkostemp follow.
std::string temporary_prefix(const std::filesystem::path& path) {
    // For "/data/settings.json" the prefix is ".settings.json.", so a temporary name is that plus
    // six characters, 21 in all.
    return "." + path.filename().string() + ".";
}
constexpr std::size_t kTemporarySuffixLength = 6;

struct CloseDirectory {
    void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};

// Removes new files that a killed replacement left behind; what cannot be
// removed now is tried again by the next replacement.
void remove_left_temporaries(const std::filesystem::path& path) {
    const std::unique_ptr<DIR, CloseDirectory> directory(::opendir(path.parent_path().c_str()));
    // A folder that cannot be opened skips the sweep; the replacement itself still goes ahead.
    if (!directory) return;
    const std::string prefix = temporary_prefix(path);
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view name(entry->d_name);
        // The exact length excludes longer names that merely start with the prefix.
        if (name.size() == prefix.size() + kTemporarySuffixLength && name.starts_with(prefix)) {
            (void)::unlinkat(::dirfd(directory.get()), entry->d_name, 0);
        }
    }
}

// Makes a completed rename durable; a failure here loses nothing already written.
void sync_folder(const std::filesystem::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) retry_on_interrupt(::fsync, fd.get());
}

}  // namespace

core::Result<bool> file_exists(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return true;
    // ENOTDIR means a file stands where a folder of the path should be; it counts as nothing
    // there.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return last_error();
}

core::Result<void> replace_file_contents(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path folder = path.parent_path();
    remove_left_temporaries(path);
    std::string pattern =
        (folder / (temporary_prefix(path) + std::string(kTemporarySuffixLength, 'X'))).string();
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.valid()) return last_error();
    // Created only after mkostemp succeeded, so a failed creation leaves nothing to unlink.
    TemporaryFile temporary(pattern);

    ZP_TRY_VOID(write_all(fd.get(), bytes));
    if (retry_on_interrupt(::fsync, fd.get()) != 0) return last_error();
    // A failing close also stops the replacement before the rename, leaving the old file
    // untouched.
    ZP_TRY_VOID(fd.close());
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) return last_error();
    // After the rename the temporary name belongs to the target, so unlinking it would delete the
    // new content.
    temporary.keep();
    sync_folder(folder);
    return core::success();
}

core::Result<std::string> read_file(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return last_error();
    std::string content;
    char buffer[65536];
    for (;;) {
        // EINTR repeats the read; bytes read so far stay in content.
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        // A zero count is end of file; an empty file yields an empty string.
        if (count == 0) break;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    return content;
}

core::Result<void> remove_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) return last_error();
    return core::success();
}

}  // namespace platform
