// Process entry: the crash hook first, so that any later failure leaves a
// crash log; then standard streams that are safe to write to, before the
// shell writes its first line.
#include "core/panic.h"
#include "platform/standard_streams.h"
#include "shell/logs.h"
#include "shell/run.h"

int main() {
    core::mark_main_thread();
    core::set_panic_hook(shell::write_crash_log);
    core::install_terminate_handler();
    platform::open_missing_standard_streams();
    platform::ignore_broken_pipe_signal();
    shell::run();
    return 0;
}
