/*
 * Exercises platform's file functions inside a fresh folder under the system temp directory, which
 * SetUp creates and TearDown removes for each test. Replacing a file must write the exact bytes
 * and leave no extra entry beside it. It must remove only leftovers that match its own temporary
 * naming. Failures must carry system error text and leave the disk unchanged. Creating folders
 * must build every missing parent and accept folders that already exist.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/secure_random.h"

// Portable: runs in the Linux build and under wine in the Windows build, so
// it uses nothing but the standard library beside the functions it tests.
namespace {

namespace fs = std::filesystem;

class Files : public testing::Test {
protected:
    void SetUp() override {
        // Eight random letters name the folder so that concurrent runs do not share one; byte % 26
        // maps each byte onto a to z.
        std::array<std::uint8_t, 8> random{};
        ASSERT_TRUE(platform::fill_secure_random(random).ok());
        std::string name = "zp-files-test-";
        for (const std::uint8_t byte : random) name += static_cast<char>('a' + byte % 26);
        dir_ = fs::temp_directory_path() / name;
        // create_directory returns false for an existing entry, so a name clash fails the test
        // instead of reusing another run's folder.
        ASSERT_TRUE(fs::create_directory(dir_));
    }
    void TearDown() override {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    static std::string contents(const fs::path& path) {
        // Binary mode keeps \r\n and NUL bytes as written, so the comparison sees the exact file.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Error text is expected to end in a parenthesised " (os error ...)" part.
    static void expect_system_error(const std::string& error) {
        EXPECT_NE(error.find(" (os error "), std::string::npos) << error;
        EXPECT_TRUE(error.ends_with(")")) << error;
    }

    fs::path dir_;
};

TEST_F(Files, ExistsTellsMissingEntriesFromFilesAndFolders) {
    std::ofstream(dir_ / "file") << "x";
    fs::create_directory(dir_ / "folder");
    const struct {
        fs::path path;
        bool exists;
    } cases[] = {
        {dir_ / "file", true},
        {dir_ / "folder", true},
        {dir_ / "missing", false},
        {dir_ / "missing" / "child", false},
        {dir_ / "file" / "child", false},  // a file where a folder should be
    };
    for (const auto& entry : cases) {
        // A path that goes through a regular file must give ok with false rather than an error.
        const core::Result<bool> exists = platform::file_exists(entry.path);
        ASSERT_TRUE(exists.ok()) << entry.path << ": " << exists.error();
        EXPECT_EQ(exists.value(), entry.exists) << entry.path;
    }
}

TEST_F(Files, ReplaceWritesEveryByteAndLeavesNoNewFileBeside) {
    const fs::path path = dir_ / "backup.txt";
    std::string bytes = "first\r\nsecond\n";
    bytes.push_back('\0');
    bytes += std::string(200000, 'z');
    // The texts run from large to short to empty, so each write must shrink the file and not leave
    // the earlier tail. The first text holds a CRLF, a NUL and 200000 more bytes.
    for (const std::string& text : {bytes, std::string("short"), std::string()}) {
        ASSERT_TRUE(platform::replace_file_contents(path, text).ok());
        EXPECT_EQ(contents(path), text);
        const core::Result<std::string> read = platform::read_file(path);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(read.value(), text);
    }
    // Exactly one entry remains, the file itself, so no temporary copy survives any of the three
    // writes.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(Files, ReplaceRemovesWhatAKilledReplacementLeftAndNothingElse) {
    const fs::path path = dir_ / "backup.txt";
    // Only this one is expected to go: the same name with a dot in front and a six-character
    // suffix. A seven-character suffix or another file's name must survive.
    std::ofstream(dir_ / ".backup.txt.a1b2c3") << "left by a killed replacement";
    std::ofstream(dir_ / ".backup.txt.longer7") << "someone else's";
    std::ofstream(dir_ / ".other.txt.a1b2c3") << "another file's";
    ASSERT_TRUE(platform::replace_file_contents(path, "new").ok());
    EXPECT_FALSE(fs::exists(dir_ / ".backup.txt.a1b2c3"));
    EXPECT_TRUE(fs::exists(dir_ / ".backup.txt.longer7"));
    EXPECT_TRUE(fs::exists(dir_ / ".other.txt.a1b2c3"));
    EXPECT_EQ(contents(path), "new");
}

TEST_F(Files, FailuresAreTheSystemErrorTextAndChangeNothing) {
    const fs::path missing = dir_ / "missing" / "backup.txt";
    const core::Result<void> replaced = platform::replace_file_contents(missing, "x");
    ASSERT_FALSE(replaced.ok());
    expect_system_error(replaced.error());
    // The failed write must not create the missing parent folder.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));

    const core::Result<std::string> read = platform::read_file(dir_ / "missing.txt");
    ASSERT_FALSE(read.ok());
    expect_system_error(read.error());

    const core::Result<void> removed = platform::remove_file(dir_ / "missing.txt");
    ASSERT_FALSE(removed.ok());
    expect_system_error(removed.error());
}

TEST_F(Files, RemoveTakesTheFileAway) {
    const fs::path path = dir_ / "backup.txt";
    ASSERT_TRUE(platform::replace_file_contents(path, "gone soon").ok());
    ASSERT_TRUE(platform::remove_file(path).ok());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(Files, CreateFoldersMakesEveryAncestorAndAcceptsExistingOnes) {
    const fs::path nested = dir_ / "a" / "b" / "c";
    ASSERT_TRUE(platform::create_folders(nested).ok());
    EXPECT_TRUE(fs::is_directory(nested));
    // A second call on folders that already exist succeeds.
    EXPECT_TRUE(platform::create_folders(nested).ok());
    std::ofstream(dir_ / "file") << "x";
    // A file standing in the path makes creation fail with system error text.
    const core::Result<void> under_file = platform::create_folders(dir_ / "file" / "sub");
    ASSERT_FALSE(under_file.ok());
    expect_system_error(under_file.error());
}

}  // namespace
