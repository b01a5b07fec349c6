/*
 * Talks to the print spooler through the SpoolerApi it is given, or through a new system spooler
 * in the forms without one. Listing asks the spooler twice, first for the buffer size and then for
 * the level-2 records, and turns each record with a name into a "windows" PrinterInfo. Sending
 * trims the name, opens the printer and writes the stream as one RAW document of one page, and
 * PrinterCloser closes the printer on every way out. The check lists the printers and compares
 * each address with the trimmed name. Error texts use the spooler's last error, so they are built
 * right after the failing call and before any other spooler call.
 */
#include "printing/spooler/spooler.h"

#include <cstddef>

#include "core/utf8.h"
#include "platform/spooler_records.h"
#include "printing/spooler/spooler_text.h"

namespace printing::spooler {
namespace {

using platform::SpoolerApi;
using platform::SpoolerError;
using platform::SpoolerHandle;

// Both local printers and connections to shared printers are listed.
constexpr std::uint32_t kEnumFlags = platform::kPrinterEnumLocal | platform::kPrinterEnumConnections;
constexpr std::string_view kNameRequired = "Nombre de impresora Windows requerido";
constexpr std::string_view kDescriptionSeparator = " \xC2\xB7 ";  // " · "

// Gives "prefix: error text", for example "No se pudieron listar las impresoras Windows: "
// followed by the spooler's text for the error.
std::string error_message(std::string_view prefix, const SpoolerError& error) {
    std::string message(prefix);
    message += ": ";
    message += platform::spooler_error_text(error);
    return message;
}

// A null record field becomes an empty string, and any other field is made valid UTF-8, so names
// and descriptions are valid text.
std::string record_text(const char* text) {
    return text != nullptr ? core::replace_invalid_utf8(text) : std::string();
}

// Closes an opened printer once, on every path out of the send.
class PrinterCloser {
public:
    // Build it only after a successful open, because the destructor closes the handle without
    // checking it.
    PrinterCloser(SpoolerApi& spooler, SpoolerHandle handle) : spooler_(spooler), handle_(handle) {}
    ~PrinterCloser() { spooler_.close_printer(handle_); }
    PrinterCloser(const PrinterCloser&) = delete;
    PrinterCloser& operator=(const PrinterCloser&) = delete;

private:
    SpoolerApi& spooler_;
    SpoolerHandle handle_;
};

// The document and its page on an open printer.
core::Result<void> send_document(SpoolerApi& spooler, SpoolerHandle handle,
                                 std::span<const std::uint8_t> data) {
    // The document has the fixed queue name, no output file and the "RAW" data type, so the
    // spooler passes the bytes to the printer unchanged.
    const platform::SpoolerDocInfo info{kSpoolerDocumentName, std::nullopt, "RAW"};
    // A zero answer is a failure; os_error_text reads the error before anything else calls the
    // spooler.
    if (spooler.start_doc_printer(handle, platform::kDocInfoLevel1, info) == 0) {
        return core::make_error(os_error_text(spooler, "No se pudo iniciar el documento RAW"));
    }
    if (!spooler.start_page_printer(handle)) {
        // The error is read before end_doc_printer can replace it, and the document is ended so
        // the job started above is not left open.
        const SpoolerError error = spooler.last_error();
        spooler.end_doc_printer(handle);
        return core::make_error(error_message("No se pudo iniciar la pagina de impresion", error));
    }

    // The spooler takes a 32-bit count; what it wrote is compared with the whole stream.
    const auto count = static_cast<std::uint32_t>(data.size());
    std::uint32_t written = 0;
    std::optional<SpoolerError> write_error;
    // The write error is saved before the page and document are ended, because those calls could
    // replace it; both are ended whether the write worked or not.
    if (!spooler.write_printer(handle, data.data(), count, written)) write_error = spooler.last_error();
    spooler.end_page_printer(handle);
    spooler.end_doc_printer(handle);

    if (write_error) {
        return core::make_error(
            error_message("Error enviando bytes RAW a la impresora Windows", *write_error));
    }
    // A write that succeeds can still be short: 512 written of 1024 gives "se enviaron 512 de 1024
    // bytes".
    if (written != data.size()) {
        return core::make_error("Datos incompletos en spooler Windows: se enviaron " +
                                std::to_string(written) + " de " + std::to_string(data.size()) + " bytes");
    }
    return core::success();
}

}  // namespace

std::string os_error_text(const SpoolerApi& spooler, std::string_view prefix) {
    const SpoolerError error = spooler.last_error();  // before anything can replace it
    return error_message(prefix, error);
}

std::optional<records::PrinterInfo> windows_printer_entry(const platform::SpoolerPrinterRecord& record) {
    std::string name = record_text(record.name);
    if (name.empty()) return std::nullopt;
    const std::string driver = record_text(record.driver);
    const std::string port = record_text(record.port);

    // Driver and port are joined by the separator, or one is used alone when the other is empty,
    // and the name is used when both are empty. Driver "Generic" and port "USB001" give "Generic ·
    // USB001".
    std::string description = driver;
    if (!port.empty()) {
        if (!description.empty()) description += kDescriptionSeparator;
        description += port;
    }
    if (description.empty()) description = name;
    // The address holds the spooler name that send_windows_raw and check_windows_printer compare
    // with; port and ids stay zero.
    return records::PrinterInfo{"windows", std::move(name), 0, 0, 0, std::move(description)};
}

core::Result<std::vector<records::PrinterInfo>> list_windows_printers(SpoolerApi& spooler) {
    std::uint32_t needed = 0;
    std::uint32_t returned = 0;
    // Only the size matters: with no buffer this call fails whenever there are printers.
    (void)spooler.enum_printers(kEnumFlags, platform::kPrinterInfoLevel2, {}, needed, returned);
    // A size of zero means there are no printers, which gives an empty list and not an error.
    if (needed == 0) return std::vector<records::PrinterInfo>{};

    std::vector<std::byte> buffer(needed);  // zero-filled; new storage is aligned for the records
    // The count is reset so that it comes only from the call that fills the buffer.
    returned = 0;
    if (!spooler.enum_printers(kEnumFlags, platform::kPrinterInfoLevel2, buffer, needed, returned)) {
        return core::make_error(os_error_text(spooler, "No se pudieron listar las impresoras Windows"));
    }
    std::vector<records::PrinterInfo> printers;
    // Only `returned` records are read from the buffer, and records without a name are skipped.
    for (const platform::SpoolerPrinterRecord& record : platform::printer_records_in(buffer, returned)) {
        if (std::optional<records::PrinterInfo> entry = windows_printer_entry(record))
            printers.push_back(std::move(*entry));
    }
    return printers;
}

core::Result<void> send_windows_raw(SpoolerApi& spooler, std::string_view name,
                                    std::span<const std::uint8_t> data) {
    // A name that is empty or only white space fails before the spooler is asked anything.
    const std::string_view printer = trim_printer_name(name);
    if (printer.empty()) return core::make_error(std::string(kNameRequired));

    SpoolerHandle handle = platform::kNoPrinter;
    if (!spooler.open_printer(printer, handle)) {
        return core::make_error(
            os_error_text(spooler, "No se pudo abrir la impresora Windows '" + std::string(printer) + "'"));
    }
    // The closer is destroyed after send_document has returned, so the printer closes after the
    // document has ended on every path.
    const PrinterCloser closer(spooler, handle);
    return send_document(spooler, handle, data);
}

core::Result<void> check_windows_printer(SpoolerApi& spooler, std::string_view name) {
    const std::string_view printer = trim_printer_name(name);
    if (printer.empty()) return core::make_error(std::string(kNameRequired));

    // A listing error is returned as it is. The match below compares bytes exactly, with case
    // counting.
    const std::vector<records::PrinterInfo> printers = ZP_TRY(list_windows_printers(spooler));
    for (const records::PrinterInfo& entry : printers) {
        if (entry.address == printer) return core::success();
    }
    return core::make_error("Impresora Windows '" + std::string(printer) + "' no encontrada");
}

// The system spooler made here lasts to the end of the return statement, and so for the whole
// call.
core::Result<std::vector<records::PrinterInfo>> list_windows_printers() {
    return list_windows_printers(*platform::make_system_spooler());
}

core::Result<void> send_windows_raw(std::string_view name, std::span<const std::uint8_t> data) {
    return send_windows_raw(*platform::make_system_spooler(), name, data);
}

core::Result<void> check_windows_printer(std::string_view name) {
    return check_windows_printer(*platform::make_system_spooler(), name);
}

}  // namespace printing::spooler
