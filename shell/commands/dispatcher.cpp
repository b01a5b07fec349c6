/*
 * Routes a command call by name to the function that decodes, runs and answers it. Each entry has
 * the same signature, so the printing commands are adapted by a template that hands them the
 * host's printing services. The storage commands ask the host for the backup path only after their
 * arguments decode. A failure at either step rejects the call with that error text.
 */
#include "shell/commands/dispatcher.h"

#include <array>
#include <string_view>

#include "brelt/channel/command.h"
#include "shell/commands/args.h"
#include "shell/commands/dispatcher_answer.h"
#include "shell/commands/printing_commands.h"
#include "shell/commands/storage.h"

namespace shell::commands {
namespace {

using Command = void (*)(brelt::channel::CommandCall&, const CommandHost&);

// Reads no arguments, so any payload, bytes included, is ignored.
void run_ping(brelt::channel::CommandCall& call, const CommandHost&) {
    answer_text(call, std::string("pong"));
}

void run_exit_app(brelt::channel::CommandCall& call, const CommandHost& host) {
    // The answer follows the exit request; nothing waits for the page to get it.
    host.exit(0);
    call.resolve_json("null");
}

void run_backup_webview_storage(brelt::channel::CommandCall& call, const CommandHost& host) {
    // The text is decoded before the path is computed, so a missing data key rejects the call
    // without touching the host's storage path.
    const CommandArgs args(call);
    auto data = args.text("data");
    if (!data) return call.reject(data.error());
    auto path = host.storage_backup_path();
    if (!path) return call.reject(path.error());
    // Resolves with null once the file is written; otherwise rejects with the file error.
    answer_nothing(call, backup_webview_storage(*path, *data));
}

void run_get_webview_storage_backup(brelt::channel::CommandCall& call, const CommandHost& host) {
    auto path = host.storage_backup_path();
    if (!path) return call.reject(path.error());
    // Resolves null when no backup file exists.
    answer_optional_text(call, get_webview_storage_backup(*path));
}

void run_clear_webview_storage_backup(brelt::channel::CommandCall& call, const CommandHost& host) {
    auto path = host.storage_backup_path();
    if (!path) return call.reject(path.error());
    answer_nothing(call, clear_webview_storage_backup(*path));
}

// The printing and listing commands decode, run and answer in printing_commands.cpp.
template <void (*Run)(brelt::channel::CommandCall&, const printing::PrintingServices&)>
void printing_command(brelt::channel::CommandCall& call, const CommandHost& host) {
    // Each instantiation is an ordinary function matching Command, so it can sit in the constexpr
    // table.
    Run(call, host.printing_services());
}

// Pairs a command name with the function that answers it; the table holds plain function pointers
// and needs no state.
struct CommandEntry {
    std::string_view name;
    Command run;
};

// Names are matched whole, byte for byte.
constexpr std::array kCommands{
    CommandEntry{"ping", run_ping},
    CommandEntry{"exit_app", run_exit_app},
    CommandEntry{"backup_webview_storage", run_backup_webview_storage},
    CommandEntry{"get_webview_storage_backup", run_get_webview_storage_backup},
    CommandEntry{"clear_webview_storage_backup", run_clear_webview_storage_backup},
    CommandEntry{"print_ticket", printing_command<run_print_ticket>},
    CommandEntry{"print_raw", printing_command<run_print_raw>},
    CommandEntry{"test_printer", printing_command<run_test_printer>},
    CommandEntry{"list_usb_printers_cmd", printing_command<run_list_usb_printers>},
    CommandEntry{"list_windows_printers_cmd", printing_command<run_list_windows_printers>},
};

}  // namespace

// A linear scan of the ten entries. The first exact match runs and answers the call; with no match
// the call is left untouched for another handler.
bool dispatch_command(brelt::channel::CommandCall& call, const CommandHost& host) {
    for (const CommandEntry& entry : kCommands) {
        if (entry.name == call.cmd) {
            entry.run(call, host);
            return true;
        }
    }
    return false;
}

}  // namespace shell::commands
