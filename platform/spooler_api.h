#pragma once
// The print spooler as the printing code sees it: eight calls shaped like the
// classic spooler interface (enumerate, open, start and end a document and a
// page, write, close) plus the error of the last failing call. The Linux
// implementation speaks to CUPS; tests put a scripted fake in its place.
//
// Calls report failure as false (or a job id of 0); last_error() then tells why.
// Texts are UTF-8.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Enumeration flags and levels. Only what the printing code asks for is named.
inline constexpr std::uint32_t kPrinterEnumLocal = 0x2;
inline constexpr std::uint32_t kPrinterEnumConnections = 0x4;
inline constexpr std::uint32_t kPrinterInfoLevel2 = 2;
inline constexpr std::uint32_t kDocInfoLevel1 = 1;

// One printer as enumeration lays it out in the caller's buffer. The texts are
// zero-terminated and live in the same buffer; a null pointer is an empty text.
struct SpoolerPrinterRecord {
    const char* name;
    const char* driver;
    const char* port;
};

// The description of a document (level 1).
struct SpoolerDocInfo {
    std::string_view document_name;
    std::optional<std::string_view> output_file;  // absent: to the printer
    std::string_view data_type;                   // "RAW"
};

// An open printer. kNoPrinter is never a valid handle.
enum class SpoolerHandle : std::uintptr_t {};
inline constexpr SpoolerHandle kNoPrinter{0};

// Why the last call failed: a code and the message that goes with it.
struct SpoolerError {
    int code = 0;
    std::string message;
};

// "{message} (os error {code})", the frame of every system error text.
std::string spooler_error_text(const SpoolerError& error);

class SpoolerApi {
public:
    virtual ~SpoolerApi() = default;

    // The two-call size protocol. Called with an empty buffer, it sets `needed`
    // to the bytes that the records take (and fails with an insufficient-buffer
    // error when there are any). Called with a buffer of at least that size,
    // aligned for SpoolerPrinterRecord, it fills it with `returned` records
    // followed by their texts. A buffer that is too small fails the same way as
    // the empty one and sets `needed` afresh.
    [[nodiscard]] virtual bool enum_printers(std::uint32_t flags, std::uint32_t level,
                                             std::span<std::byte> buffer, std::uint32_t& needed,
                                             std::uint32_t& returned) = 0;

    // Opens the printer of that name; on success `handle` holds it until close_printer.
    [[nodiscard]] virtual bool open_printer(std::string_view name, SpoolerHandle& handle) = 0;

    // Starts a document; answers its job id, or 0 when it fails.
    [[nodiscard]] virtual std::uint32_t start_doc_printer(SpoolerHandle handle, std::uint32_t level,
                                                          const SpoolerDocInfo& info) = 0;
    [[nodiscard]] virtual bool start_page_printer(SpoolerHandle handle) = 0;

    // Writes `count` bytes of `data`; `written` tells how many the spooler took.
    [[nodiscard]] virtual bool write_printer(SpoolerHandle handle, const std::uint8_t* data,
                                             std::uint32_t count, std::uint32_t& written) = 0;

    // Ending and closing report failure too, but callers may ignore it.
    virtual bool end_page_printer(SpoolerHandle handle) = 0;
    virtual bool end_doc_printer(SpoolerHandle handle) = 0;
    virtual bool close_printer(SpoolerHandle handle) = 0;

    // The error of the last call that failed on this object. Read it right
    // after the failure: the next failing call replaces it.
    virtual SpoolerError last_error() const = 0;
};

// The spooler of this system (CUPS on Linux), a fresh client per call site.
std::unique_ptr<SpoolerApi> make_system_spooler();

}  // namespace platform
