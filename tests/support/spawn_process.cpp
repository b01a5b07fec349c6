/*
 * Starts a child with posix_spawn. Its standard input comes from /dev/null, its standard output
 * goes to the output file (truncated or appended), and its standard error is a copy of that
 * output. It optionally leads a process group of its own. SpawnSetup owns the file actions and
 * attributes for the length of one call. Any failure comes back as the system's error text.
 */
#include "tests/support/spawn_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include "platform/os_error.h"

extern char** environ;

namespace zp_test {
namespace {

// The pointers refer into texts, so texts must outlive the spawn; the trailing null ends the array
// as exec expects.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (const std::string& text : texts) result.push_back(const_cast<char*>(text.c_str()));
    result.push_back(nullptr);
    return result;
}

// The file actions and attributes of one spawn, released on every path.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

}  // namespace

core::Result<pid_t> spawn_process(const std::vector<std::string>& args, const SpawnOptions& options) {
    if (args.empty()) return core::make_error("no program to start");
    const std::vector<char*> argv = pointers(args);
    const std::vector<char*> envp =
        options.environment ? pointers(*options.environment) : std::vector<char*>();

    SpawnSetup setup;
    const int mode = options.output_mode == OutputMode::Truncate ? O_TRUNC : O_APPEND;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, options.output.c_str(),
                                     O_WRONLY | O_CREAT | mode, 0644);
    // The dup comes after the open, so standard error shares the output file's description and its
    // append or truncate mode.
    posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
    if (options.group == ProcessGroup::Own) {
        posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child's own pid its process group id.
        posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    pid_t pid = 0;
    // argv[0] is used as a path, with no PATH search; when no environment is given, the child gets
    // this process's environ.
    const int error = ::posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(),
                                    options.environment ? envp.data() : environ);
    // posix_spawn returns an error number instead of setting errno.
    if (error != 0) return core::make_error(platform::system_error_text(error));
    return pid;
}

}  // namespace zp_test
