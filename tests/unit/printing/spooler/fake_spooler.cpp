/*
 * Implements the scripted spooler. Each operation first goes through record, which appends a text
 * description to calls, raises that kind's count and looks up the n-th and the blanket failure
 * tables to decide whether the call fails and which error it leaves. A call that is not scripted
 * to fail does its fake work and then calls succeed, which resets the last error to kNoError. The
 * last error therefore always reflects only the most recent call. Enumeration builds its records
 * from printers through the platform fill helper, and the script can replace the first reported
 * size or change the fake between the two calls.
 */
#include "tests/unit/printing/spooler/fake_spooler.h"

namespace spooler_test {
namespace {

// Renders a handle as "h" plus its integer value, so kFakeHandle 42 is recorded as "h42".
std::string handle_text(platform::SpoolerHandle handle) {
    return "h" + std::to_string(static_cast<std::uintptr_t>(handle));
}

}  // namespace

bool FakeSpooler::record(Call call, std::string description) {
    calls.push_back(std::move(description));
    // Counts start at 1: the first Write call sees n == 1, matching the numbering fail_nth uses.
    const int n = ++counts_[call];
    // A failure for one call number wins over a blanket failure of the same kind, so fail(Write,
    // f) together with fail_nth(Write, 2, e) makes the second write leave e and every other write
    // leave f.
    if (const auto nth = nth_failures_.find({call, n}); nth != nth_failures_.end()) {
        last_error_ = nth->second;
        return true;
    }
    if (const auto always = failures_.find(call); always != failures_.end()) {
        last_error_ = always->second;
        return true;
    }
    return false;
}

bool FakeSpooler::succeed() {
    last_error_ = kNoError;
    return true;
}

bool FakeSpooler::enum_printers(std::uint32_t flags, std::uint32_t level, std::span<std::byte> buffer,
                                std::uint32_t& needed, std::uint32_t& returned) {
    // Read before record raises the count, so this is true only on the very first enumeration of
    // this fake.
    const bool first = counts_[Call::EnumPrinters] == 0;
    const bool scripted_failure =
        record(Call::EnumPrinters, "EnumPrinters(flags=" + std::to_string(flags) +
                                       ", level=" + std::to_string(level) +
                                       ", size=" + std::to_string(buffer.size()) + ")");
    // Both outputs are cleared even when the script fails the call, so a failing first call
    // reports needed 0 unless first_needed replaces it.
    needed = 0;
    returned = 0;
    bool ok = false;
    if (!scripted_failure) {
        ok = platform::fill_printer_records(printers, buffer, needed, returned) ==
             platform::RecordsFill::Filled;
        // Any outcome of the fill other than Filled is reported as the insufficient-buffer error.
        if (!ok) last_error_ = kInsufficientBuffer;
    }
    // Applied after the fill, so it replaces the size computed from printers; first_needed 0 makes
    // the size call look as if there were nothing to list.
    if (first && first_needed) needed = *first_needed;
    // Runs after the first size was computed, so a printer the hook adds makes the buffer sized
    // from that answer too small on the second call.
    if (first && after_first_enum) after_first_enum(*this);
    // succeed runs only when the fill worked, leaving the scripted or insufficient-buffer error in
    // place on failure.
    return ok && succeed();
}

bool FakeSpooler::open_printer(std::string_view name, platform::SpoolerHandle& handle) {
    // Reset first so that a failed open leaves kNoPrinter rather than whatever the caller passed
    // in.
    handle = platform::kNoPrinter;
    if (record(Call::Open, "OpenPrinter(" + std::string(name) + ")")) return false;
    handle = kFakeHandle;
    return succeed();
}

std::uint32_t FakeSpooler::start_doc_printer(platform::SpoolerHandle handle, std::uint32_t level,
                                             const platform::SpoolerDocInfo& info) {
    const std::string output = info.output_file ? std::string(*info.output_file) : "null";
    if (record(Call::StartDoc, "StartDocPrinter(" + handle_text(handle) + ", level=" + std::to_string(level) +
                                   ", name=" + std::string(info.document_name) + ", output=" + output +
                                   ", type=" + std::string(info.data_type) + ")")) {
        return 0;
    }
    succeed();
    // Any non-zero job id means success; 0 is what the scripted failure returns.
    return 7;
}

bool FakeSpooler::start_page_printer(platform::SpoolerHandle handle) {
    return !record(Call::StartPage, "StartPagePrinter(" + handle_text(handle) + ")") && succeed();
}

bool FakeSpooler::write_printer(platform::SpoolerHandle handle, const std::uint8_t* data, std::uint32_t count,
                                std::uint32_t& written) {
    written = 0;
    if (record(Call::Write, "WritePrinter(" + handle_text(handle) + ", " + std::to_string(count) + ")")) {
        return false;
    }
    // written_instead can report a short count or even a larger one; only min(written, count)
    // bytes are copied, so a larger report never reads past data.
    written = written_instead.value_or(count);
    written_bytes.insert(written_bytes.end(), data, data + std::min(written, count));
    return succeed();
}

bool FakeSpooler::end_page_printer(platform::SpoolerHandle handle) {
    return !record(Call::EndPage, "EndPagePrinter(" + handle_text(handle) + ")") && succeed();
}

bool FakeSpooler::end_doc_printer(platform::SpoolerHandle handle) {
    return !record(Call::EndDoc, "EndDocPrinter(" + handle_text(handle) + ")") && succeed();
}

bool FakeSpooler::close_printer(platform::SpoolerHandle handle) {
    return !record(Call::Close, "ClosePrinter(" + handle_text(handle) + ")") && succeed();
}

}  // namespace spooler_test
