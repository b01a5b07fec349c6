// The spooler calls on the Windows print spooler (winspool), one to one:
// EnumPrintersW, OpenPrinterW, StartDocPrinterW, StartPagePrinter,
// WritePrinter, EndPagePrinter, EndDocPrinter and ClosePrinter, with texts
// turned from UTF-8 to UTF-16 and back. The error of a failing call is
// GetLastError() with the system's message for it, read right after the call.
//
// Enumeration asks the spooler afresh on every call (its own two-call size
// protocol), turns the level-2 records into our layout and fills the caller's
// buffer with it; a caller buffer that is too small fails with
// ERROR_INSUFFICIENT_BUFFER, as the spooler itself does.

#include <windows.h>
// After windows.h:
#include <winspool.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/spooler_api.h"
#include "platform/spooler_records.h"
#include "platform/system_message.h"
#include "platform/wide_text_windows.h"

namespace platform {
namespace {

HANDLE native(SpoolerHandle handle) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
}

std::optional<std::string> text_of(const wchar_t* text) {
    if (text == nullptr) return std::nullopt;
    return to_utf8(text);
}

// The wide records of one enumeration, in memory aligned for them.
class WidePrinterList {
public:
    // Fails with the system error of the second call; a first call that
    // reports no size gives an empty list, whatever its outcome.
    static std::optional<WidePrinterList> fetch(DWORD flags, DWORD& error) {
        WidePrinterList list;
        DWORD needed = 0;
        DWORD returned = 0;
        (void)::EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &returned);
        if (needed == 0) return list;
        const std::size_t slots = (needed + sizeof(PRINTER_INFO_2W) - 1) / sizeof(PRINTER_INFO_2W);
        list.storage_ = std::make_unique<PRINTER_INFO_2W[]>(slots);
        if (!::EnumPrintersW(flags, nullptr, 2, reinterpret_cast<LPBYTE>(list.storage_.get()), needed,
                             &needed, &returned)) {
            error = ::GetLastError();
            return std::nullopt;
        }
        list.count_ = returned;
        return list;
    }

    std::span<const PRINTER_INFO_2W> records() const { return {storage_.get(), count_}; }

private:
    std::unique_ptr<PRINTER_INFO_2W[]> storage_;
    std::size_t count_ = 0;
};

class WinspoolSpooler final : public SpoolerApi {
public:
    bool enum_printers(std::uint32_t flags, std::uint32_t level, std::span<std::byte> buffer,
                       std::uint32_t& needed, std::uint32_t& returned) override {
        needed = 0;
        returned = 0;
        if (level != kPrinterInfoLevel2) return fail(ERROR_INVALID_LEVEL);
        DWORD error = 0;
        const std::optional<WidePrinterList> list = WidePrinterList::fetch(flags, error);
        if (!list) return fail(error);
        std::vector<SpoolerPrinterTexts> printers;
        printers.reserve(list->records().size());
        for (const PRINTER_INFO_2W& record : list->records()) {
            printers.push_back(
                {text_of(record.pPrinterName), text_of(record.pDriverName), text_of(record.pPortName)});
        }
        switch (fill_printer_records(printers, buffer, needed, returned)) {
            case RecordsFill::Filled:
                return true;
            case RecordsFill::BufferTooSmall:
                return fail(ERROR_INSUFFICIENT_BUFFER);
            case RecordsFill::TooLarge:
                return fail(ERROR_ARITHMETIC_OVERFLOW);
        }
        return fail(ERROR_INVALID_PARAMETER);
    }

    bool open_printer(std::string_view name, SpoolerHandle& handle) override {
        handle = kNoPrinter;
        // The spooler would read the name only up to a zero and open another printer.
        if (name.find('\0') != std::string_view::npos) return fail(ERROR_INVALID_PRINTER_NAME);
        std::wstring wide_name = to_wide(name);
        HANDLE opened = nullptr;
        if (!::OpenPrinterW(wide_name.data(), &opened, nullptr)) return fail_last();
        handle = SpoolerHandle{reinterpret_cast<std::uintptr_t>(opened)};
        return true;
    }

    std::uint32_t start_doc_printer(SpoolerHandle handle, std::uint32_t level,
                                    const SpoolerDocInfo& info) override {
        std::wstring document_name = to_wide(info.document_name);
        std::wstring data_type = to_wide(info.data_type);
        std::optional<std::wstring> output_file;
        if (info.output_file) output_file = to_wide(*info.output_file);
        DOC_INFO_1W doc{document_name.data(), output_file ? output_file->data() : nullptr, data_type.data()};
        const DWORD job = ::StartDocPrinterW(native(handle), level, reinterpret_cast<LPBYTE>(&doc));
        if (job == 0) fail_last();
        return job;
    }

    bool start_page_printer(SpoolerHandle handle) override {
        return ::StartPagePrinter(native(handle)) || fail_last();
    }

    bool write_printer(SpoolerHandle handle, const std::uint8_t* data, std::uint32_t count,
                       std::uint32_t& written) override {
        DWORD taken = 0;
        // The spooler only reads the buffer, though its type says otherwise.
        const BOOL ok = ::WritePrinter(native(handle), const_cast<std::uint8_t*>(data), count, &taken);
        written = taken;
        return ok || fail_last();
    }

    bool end_page_printer(SpoolerHandle handle) override {
        return ::EndPagePrinter(native(handle)) || fail_last();
    }
    bool end_doc_printer(SpoolerHandle handle) override {
        return ::EndDocPrinter(native(handle)) || fail_last();
    }
    bool close_printer(SpoolerHandle handle) override {
        return ::ClosePrinter(native(handle)) || fail_last();
    }

    SpoolerError last_error() const override { return last_error_; }

private:
    bool fail(DWORD code) {
        last_error_ = {static_cast<int>(code), system_message(static_cast<int>(code))};
        return false;
    }
    // Reads the thread's last error before anything else can replace it.
    bool fail_last() { return fail(::GetLastError()); }

    SpoolerError last_error_;
};

}  // namespace

std::unique_ptr<SpoolerApi> make_system_spooler() {
    return std::make_unique<WinspoolSpooler>();
}

}  // namespace platform
