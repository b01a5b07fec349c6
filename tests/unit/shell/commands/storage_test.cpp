// The storage backup against the system's failures on Linux: its error texts,
// a backup killed part-way, a failed write that keeps the earlier backup, and
// the roaming folder from the XDG variables.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/folders.h"
#include "platform/os_error.h"
#include "shell/commands/storage.h"
#include "storage_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using storage_test::StorageTest;

// A directory at the backup path makes read, clear and backup all fail with the system's text for
// EISDIR. None of them removes the directory or leaves anything beside it.
TEST_F(StorageTest, FolderWhereTheFileShouldBe) {
    fs::create_directories(backup_file());
    const std::string is_a_directory = "Is a directory (os error 21)";
    const auto read = shell::commands::get_webview_storage_backup(backup_file());
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), is_a_directory);
    const auto clear = shell::commands::clear_webview_storage_backup(backup_file());
    ASSERT_FALSE(clear.ok());
    EXPECT_EQ(clear.error(), is_a_directory);
    const auto backup = shell::commands::backup_webview_storage(backup_file(), "x");
    ASSERT_FALSE(backup.ok());
    EXPECT_EQ(backup.error(), is_a_directory);
    EXPECT_TRUE(fs::is_directory(backup_file()));
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"webview_storage_backup.json"});
}

// A file where the application folder should be makes the backup fail with the text for ENOTDIR,
// while a read treats the path as absent.
TEST_F(StorageTest, FileWhereTheFolderShouldBe) {
    std::ofstream(folder.path() / "com.zelpoparvel.app") << "in the way";
    const auto backup = shell::commands::backup_webview_storage(backup_file(), "x");
    ASSERT_FALSE(backup.ok());
    EXPECT_EQ(backup.error(), "Not a directory (os error 20)");
    EXPECT_FALSE(shell::commands::get_webview_storage_backup(backup_file())->has_value());
}

// Failures to look at the file that are not its absence. They all work as
// root, which permissions would not.
struct LookupFailureCase {
    const char* name;
    // Makes the backup path unreadable; returns the path to use.
    std::function<fs::path(const fs::path& app_folder)> arrange;
    // The errno value whose system text the commands must answer with.
    int error;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const LookupFailureCase& c, std::ostream* out) {
    *out << c.name;
}

// A link to itself gives ELOOP at the file, and a looping link in place of the folder gives ELOOP
// on the way to it. A 300-character folder name is longer than the 255-byte name limit of common
// Linux file systems.
const LookupFailureCase kLookupFailures[] = {
    {"BackupFileIsALinkToItself",
     [](const fs::path& app_folder) {
         fs::create_directories(app_folder);
         const fs::path file = shell::commands::storage_backup_path(app_folder);
         // The link's target is its own file name, relative to its folder, so resolving it loops.
         fs::create_symlink(file.filename(), file);
         return file;
     },
     ELOOP},
    {"FolderOnTheWayIsALinkLoop",
     [](const fs::path& app_folder) {
         fs::create_directories(app_folder.parent_path());
         fs::create_symlink(app_folder.filename(), app_folder);
         return shell::commands::storage_backup_path(app_folder);
     },
     ELOOP},
    {"FolderNameTooLong",
     [](const fs::path& app_folder) {
         fs::create_directories(app_folder);
         return shell::commands::storage_backup_path(app_folder / std::string(300, 'n'));
     },
     ENAMETOOLONG},
};

class StorageLookupFailure : public ::testing::TestWithParam<LookupFailureCase> {
protected:
    testing_support::TempDir folder;
};

TEST_P(StorageLookupFailure, IsARejectionWithTheSystemTextAndChangesNothing) {
    const LookupFailureCase& c = GetParam();
    // The arrangement runs inside the fresh folder before the snapshot, so only the commands could
    // change what follows.
    const fs::path backup_file = c.arrange(folder.path() / "com.zelpoparvel.app");
    const std::string expected = platform::system_error_text(c.error);
    // Lists every path under the folder recursively, so an entry created or removed anywhere shows
    // up.
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
            names.push_back(entry.path());
        return names;
    };
    const std::vector<std::string> before = entries();

    const auto read = shell::commands::get_webview_storage_backup(backup_file);
    // The value is read only when the expectation fails, which is exactly when the read wrongly
    // succeeded.
    ASSERT_FALSE(read.ok()) << "answered " << (read->has_value() ? "a text" : "null");
    EXPECT_EQ(read.error(), expected);
    const auto clear = shell::commands::clear_webview_storage_backup(backup_file);
    ASSERT_FALSE(clear.ok());
    EXPECT_EQ(clear.error(), expected);
    // Neither a failed read nor a failed clear may create or delete anything.
    EXPECT_EQ(entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, StorageLookupFailure, ::testing::ValuesIn(kLookupFailures),
                         [](const auto& row) { return std::string(row.param.name); });

// A backup killed while it writes (here by the file-size signal, in a child
// process) leaves its new file behind; the next backup removes it.
TEST_F(StorageTest, NextBackupRemovesWhatAKilledBackupLeftBehind) {
    // The first backup and an unrelated file with a similar name are both in place before the
    // child runs.
    ASSERT_TRUE(shell::commands::backup_webview_storage(backup_file(), "first").ok());
    const std::string unrelated = ".webview_storage_backup.json.old.txt";
    std::ofstream(backup_file().parent_path() / unrelated) << "kept";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // In the child, core dumps are turned off, and SIGXFSZ gets its default action so that
        // passing the 64-byte limit kills the process. The 4096-byte write is sure to pass that
        // limit.
        const rlimit no_core{0, 0};
        const rlimit small{64, 64};
        setrlimit(RLIMIT_CORE, &no_core);
        signal(SIGXFSZ, SIG_DFL);
        setrlimit(RLIMIT_FSIZE, &small);
        (void)shell::commands::backup_webview_storage(backup_file(), std::string(4096, 'k'));
        _exit(0);  // not reached: the signal ends the write
    }
    int status = 0;
    // The child must have died of SIGXFSZ, leaving three files: the backup, the unrelated file and
    // the killed backup's new file.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    ASSERT_EQ(folder_entries().size(), 3u);  // the killed backup's new file is there

    ASSERT_TRUE(shell::commands::backup_webview_storage(backup_file(), "second").ok());

    // The next backup removes the leftover but keeps the unrelated file, and the backup holds the
    // new text. The entries are sorted because directory order is unspecified.
    std::vector<std::string> entries = folder_entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{unrelated, "webview_storage_backup.json"}));
    EXPECT_EQ(file_bytes(), "second");
}

// The roaming folder from the XDG variables; a relative path counts as unset.
struct RoamingCase {
    const char* name;
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    std::optional<std::string> expected;
};

void PrintTo(const RoamingCase& c, std::ostream* out) {
    *out << c.name;
}

// An absolute XDG_DATA_HOME is used as it is; otherwise an absolute HOME gives HOME/.local/share.
// A relative or empty value counts as unset, and with neither variable usable there is no folder.
const RoamingCase kRoamingCases[] = {
    {"XdgDataHome", "/srv/data", "/home/ana", "/srv/data"},
    {"HomeWithoutXdg", std::nullopt, "/home/ana", "/home/ana/.local/share"},
    {"RelativeXdgIsIgnored", "data", "/home/ana", "/home/ana/.local/share"},
    {"EmptyXdgIsIgnored", "", "/home/ana", "/home/ana/.local/share"},
    {"RelativeHomeIsIgnored", std::nullopt, "home/ana", std::nullopt},
    {"RelativeBoth", "./data", "ana", std::nullopt},
    {"Neither", std::nullopt, std::nullopt, std::nullopt},
};

class RoamingFolder : public ::testing::TestWithParam<RoamingCase> {};

TEST_P(RoamingFolder, FollowsTheXdgRules) {
    const RoamingCase& c = GetParam();
    // Each variable is set from the case for this scope only, with nullptr passed where the case
    // has no value.
    const testing_support::ScopedEnv xdg("XDG_DATA_HOME",
                                         c.xdg_data_home ? c.xdg_data_home->c_str() : nullptr);
    const testing_support::ScopedEnv home("HOME", c.home ? c.home->c_str() : nullptr);
    const std::optional<fs::path> folder = platform::roaming_app_data_dir();
    if (c.expected) {
        ASSERT_TRUE(folder.has_value());
        EXPECT_EQ(*folder, fs::path(*c.expected));
    } else {
        // The folder is printed only when the expectation fails, which is when it has a value.
        EXPECT_FALSE(folder.has_value()) << *folder;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RoamingFolder, ::testing::ValuesIn(kRoamingCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Limits the size of files this process writes, so that a write fails part-way
// (root ignores permissions, but not this limit).
class FileSizeLimit {
public:
    // Saves the current limit and the SIGXFSZ handler, then ignores the signal so that an
    // over-limit write fails with EFBIG instead of ending the process. Only the soft limit is
    // lowered.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the handler, so by the time the earlier handler is back, writes
    // are no longer held to the small limit.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_handler_);
    }
    // Copying is deleted so the saved state is restored exactly once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t previous_handler_ = SIG_DFL;
};

TEST_F(StorageTest, FailedWriteKeepsTheEarlierBackup) {
    const std::string earlier = "the earlier backup";
    // The earlier backup is written before the limit applies.
    ASSERT_TRUE(shell::commands::backup_webview_storage(backup_file(), earlier).ok());
    {
        // With a 64-byte limit, the 4096-byte write fails part-way with the system's text for
        // EFBIG.
        const FileSizeLimit limit(64);
        const auto failed = shell::commands::backup_webview_storage(backup_file(), std::string(4096, 'n'));
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), "File too large (os error 27)");
    }
    // The limit is lifted when its scope ends, before the file is read back.
    EXPECT_EQ(file_bytes(), earlier);
    // The half-written new file is gone.
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"webview_storage_backup.json"});
}

}  // namespace
