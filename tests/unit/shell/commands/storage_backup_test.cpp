// The storage commands on the file itself: absence, creation, replacement,
// exact bytes, clearing and the UTF-8 check.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/commands/storage.h"
#include "storage_fixture.h"

namespace {

namespace fs = std::filesystem;
using storage_test::StorageTest;

// The backup path is the application folder with webview_storage_backup.json appended.
TEST_F(StorageTest, PathIsTheFileInTheApplicationFolder) {
    EXPECT_EQ(shell::commands::storage_backup_path(fs::path("/data/com.zelpoparvel.app")),
              fs::path("/data/com.zelpoparvel.app/webview_storage_backup.json"));
}

// An absent file reads as ok with no text, and clearing it succeeds each time; none of these calls
// creates the folder.
TEST_F(StorageTest, NoBackupIsNoError) {
    const auto before = shell::commands::get_webview_storage_backup(backup_file());
    ASSERT_TRUE(before.ok()) << before.error();
    EXPECT_FALSE(before->has_value());
    EXPECT_TRUE(shell::commands::clear_webview_storage_backup(backup_file()).ok());
    EXPECT_TRUE(shell::commands::clear_webview_storage_backup(backup_file()).ok());
    EXPECT_FALSE(fs::exists(backup_file().parent_path()));
}

// The first backup creates every missing parent folder, three levels of them here.
TEST_F(StorageTest, FirstBackupCreatesTheFolders) {
    const fs::path deep = folder.path() / "a" / "b" / "com.zelpoparvel.app" / "webview_storage_backup.json";
    ASSERT_TRUE(shell::commands::backup_webview_storage(deep, "x").ok());
    EXPECT_EQ(testing_support::read_file(deep), "x");
}

// The longer first text checks two things: that the second write replaces the file whole instead
// of overwriting its start, and that the bytes come back unchanged.
TEST_F(StorageTest, BackupReplacesWholeAndKeepsExactBytes) {
    ASSERT_TRUE(shell::commands::backup_webview_storage(backup_file(), "a much longer first text").ok());
    const std::string second = "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
    ASSERT_TRUE(shell::commands::backup_webview_storage(backup_file(), second).ok());
    EXPECT_EQ(file_bytes(), second);
    const auto read = shell::commands::get_webview_storage_backup(backup_file());
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->value_or("<none>"), second);
    // Only the backup itself remains in the folder.
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"webview_storage_backup.json"});
}

// An empty backup is a present, empty text, which is distinct from having no backup.
TEST_F(StorageTest, EmptyBackupIsAnEmptyFileAndAnEmptyText) {
    ASSERT_TRUE(shell::commands::backup_webview_storage(backup_file(), "").ok());
    EXPECT_EQ(fs::file_size(backup_file()), 0u);
    const auto read = shell::commands::get_webview_storage_backup(backup_file());
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ(**read, "");
}

// After clearing, a read reports no backup rather than an error.
TEST_F(StorageTest, ClearDeletesTheFile) {
    ASSERT_TRUE(shell::commands::backup_webview_storage(backup_file(), "x").ok());
    EXPECT_TRUE(shell::commands::clear_webview_storage_backup(backup_file()).ok());
    EXPECT_FALSE(fs::exists(backup_file()));
    EXPECT_FALSE(shell::commands::get_webview_storage_backup(backup_file())->has_value());
}

// Each case is written straight to the file, bypassing the backup command, and then read back.
// Valid texts, including one with a leading byte-order mark, come back byte for byte, and every
// invalid sequence gives the same error text.
TEST_F(StorageTest, ContentMustBeUtf8) {
    const std::pair<const char*, bool> cases[] = {
        {"plain", true},
        {"\xF0\x9F\x98\x80 four bytes", true},
        {"\xEF\xBB\xBF"
         "byte-order mark kept",
         true},
        {"\xFF", false},
        {"latin-1 caf\xE9", false},
        {"\xC0\x80 overlong", false},
        {"\xED\xA0\x80 surrogate", false},
        {"\xF4\x90\x80\x80 above U+10FFFF", false},
        {"cut \xE2\x82", false},
        {"\x80 lone continuation", false},
    };
    for (const auto& [bytes, valid] : cases) {
        SCOPED_TRACE(bytes);
        // write_file_bytes truncates, so each case replaces the previous one.
        write_file_bytes(bytes);
        const auto read = shell::commands::get_webview_storage_backup(backup_file());
        if (valid) {
            ASSERT_TRUE(read.ok()) << read.error();
            EXPECT_EQ(read->value_or("<none>"), bytes);
        } else {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error(), "stream did not contain valid UTF-8");
        }
    }
    // Content that is not UTF-8 can still be cleared.
    EXPECT_TRUE(shell::commands::clear_webview_storage_backup(backup_file()).ok());
    EXPECT_FALSE(fs::exists(backup_file()));
}

}  // namespace
