/*
 * Gives each storage test a fresh temporary folder and the backup path inside it. It also provides
 * helpers that read, write and list that folder without going through the storage commands, so
 * tests can arrange or inspect the file directly.
 */
#pragma once
// A backup file of the storage commands in a fresh folder, and what is in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/commands/storage.h"
#include "tests/support/temp_dir.h"

namespace storage_test {

namespace fs = std::filesystem;

class StorageTest : public ::testing::Test {
protected:
    fs::path backup_file() const {
        return shell::commands::storage_backup_path(folder.path() / "com.zelpoparvel.app");
    }

    std::string file_bytes() const { return testing_support::read_file(backup_file()); }

    // Creates the parent folders first, so a test can place raw bytes before any backup exists.
    void write_file_bytes(std::string_view bytes) const {
        fs::create_directories(backup_file().parent_path());
        std::ofstream(backup_file(), std::ios::binary) << bytes;
    }

    // Names come back in directory order, which is unspecified, so comparisons with several
    // entries sort them first.
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(backup_file().parent_path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    testing_support::TempDir folder;
};

}  // namespace storage_test
