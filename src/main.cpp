// Process entry: the crash hook first, so that any later failure leaves a
// crash log; then the shell.
#include "core/panic.h"
#include "src/lib.h"
#include "src/logs.h"

int main() {
    core::mark_main_thread();
    core::set_panic_hook(shell::write_crash_log);
    core::install_terminate_handler();
    shell::run();
    return 0;
}
