#pragma once
// A scripted spooler: every call can be made to fail with an error of its own,
// enumeration can report a needed size of 0 or fail its second call, a write can
// come up short, and every call is recorded in order.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler_api.h"
#include "platform/spooler_records.h"

namespace spooler_test {

enum class Call { EnumPrinters, Open, StartDoc, StartPage, Write, EndPage, EndDoc, Close };

// What every successful call leaves as the last error: a message built after a
// clean-up call instead of right after the failure shows this text.
inline const platform::SpoolerError kNoError{0, "no error"};
// The insufficient-buffer error of enumeration.
inline const platform::SpoolerError kInsufficientBuffer{122, "insufficient buffer"};
inline constexpr platform::SpoolerHandle kFakeHandle{42};

class FakeSpooler final : public platform::SpoolerApi {
public:
    // The script.
    std::vector<platform::SpoolerPrinterTexts> printers;
    std::optional<std::uint32_t> first_needed;           // size the first enumeration reports instead
    std::function<void(FakeSpooler&)> after_first_enum;  // e.g. a printer added between the two calls
    std::optional<std::uint32_t> written_instead;        // count a successful write reports instead
    void fail(Call call, platform::SpoolerError error) { failures_[call] = std::move(error); }
    // Fails only the n-th (from 1) call of that kind.
    void fail_nth(Call call, int n, platform::SpoolerError error) {
        nth_failures_[{call, n}] = std::move(error);
    }

    // What happened.
    std::vector<std::string> calls;
    std::vector<std::uint8_t> written_bytes;

    bool enum_printers(std::uint32_t flags, std::uint32_t level, std::span<std::byte> buffer,
                       std::uint32_t& needed, std::uint32_t& returned) override;
    bool open_printer(std::string_view name, platform::SpoolerHandle& handle) override;
    std::uint32_t start_doc_printer(platform::SpoolerHandle handle, std::uint32_t level,
                                    const platform::SpoolerDocInfo& info) override;
    bool start_page_printer(platform::SpoolerHandle handle) override;
    bool write_printer(platform::SpoolerHandle handle, const std::uint8_t* data, std::uint32_t count,
                       std::uint32_t& written) override;
    bool end_page_printer(platform::SpoolerHandle handle) override;
    bool end_doc_printer(platform::SpoolerHandle handle) override;
    bool close_printer(platform::SpoolerHandle handle) override;
    platform::SpoolerError last_error() const override { return last_error_; }

private:
    // Records the call; true when the script makes it fail (last error already set).
    bool record(Call call, std::string description);
    bool succeed();

    std::map<Call, platform::SpoolerError> failures_;
    std::map<std::pair<Call, int>, platform::SpoolerError> nth_failures_;
    std::map<Call, int> counts_;
    platform::SpoolerError last_error_ = kNoError;
};

}  // namespace spooler_test
