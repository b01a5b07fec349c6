#pragma once
// The printing and listing commands: each reads its arguments in their fixed
// order, stops at the first that fails, runs the command's body and answers
// the call once.

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "brelt/channel/command_fwd.h"
#include "core/result.h"
#include "printing/printing.h"
#include "printing/ticket/ticket_line.h"

namespace shell::commands {

void run_print_ticket(brelt::channel::CommandCall& call, const printing::PrintingServices& services);
void run_print_raw(brelt::channel::CommandCall& call, const printing::PrintingServices& services);
void run_test_printer(brelt::channel::CommandCall& call, const printing::PrintingServices& services);
void run_list_usb_printers(brelt::channel::CommandCall& call, const printing::PrintingServices& services);
void run_list_windows_printers(brelt::channel::CommandCall& call, const printing::PrintingServices& services);

// A JSON array of integers 0 to 255.
core::Result<std::vector<std::uint8_t>> read_byte_list(const nlohmann::json& value,
                                                       const core::json::WideIntegers& wide);
// A JSON array of ticket lines, each in one of its two forms.
core::Result<std::vector<printing::ticket::TicketLine>> read_ticket_line_list(
    const nlohmann::json& value, const core::json::WideIntegers& wide);

}  // namespace shell::commands
