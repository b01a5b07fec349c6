// Runs a fuzz target on stored inputs, without libFuzzer: every file of each
// folder given (in name order; names starting with "." are skipped), or a
// single file. A broken property or a crash ends the process and so fails the
// test; a folder or file that is missing fails it too.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "fuzz/support/fuzz_target.h"

namespace {

namespace fs = std::filesystem;

bool replay_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), input.size());
    LLVMFuzzerTestOneInput(input.data(), input.size());
    return true;
}

bool replay(const fs::path& path) {
    std::error_code error;
    if (!fs::is_directory(path, error)) return fs::is_regular_file(path, error) ? replay_file(path) : false;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".")) {
            files.push_back(entry.path());
        }
    }
    if (error) return false;
    std::sort(files.begin(), files.end());
    return std::all_of(files.begin(), files.end(), replay_file);
}

}  // namespace

int main(int argc, char** argv) {
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        if (!replay(argv[i])) {
            std::fprintf(stderr, "no inputs at %s\n", argv[i]);
            return 1;
        }
        ++replayed;
    }
    return replayed == 0 ? 1 : 0;
}
