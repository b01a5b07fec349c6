#include "platform/spooler_records.h"

#include <cstring>
#include <limits>
#include <new>

#include "core/panic.h"

namespace platform {
namespace {

constexpr std::size_t kRecordSize = sizeof(SpoolerPrinterRecord);

bool aligned_for_records(const std::byte* data) {
    return reinterpret_cast<std::uintptr_t>(data) % alignof(SpoolerPrinterRecord) == 0;
}

std::size_t text_size(const std::optional<std::string>& text) {
    return text ? text->size() + 1 : 0;
}

// Copies texts one after another into the text area of the buffer.
class TextArea {
public:
    explicit TextArea(std::byte* start) : cursor_(reinterpret_cast<char*>(start)) {}

    const char* place(const std::optional<std::string>& text) {
        if (!text) return nullptr;
        char* placed = cursor_;
        std::memcpy(placed, text->data(), text->size());
        placed[text->size()] = '\0';
        cursor_ += text->size() + 1;
        return placed;
    }

private:
    char* cursor_;
};

}  // namespace

RecordsFill fill_printer_records(std::span<const SpoolerPrinterTexts> printers, std::span<std::byte> buffer,
                                 std::uint32_t& needed, std::uint32_t& returned) {
    std::size_t total = printers.size() * kRecordSize;
    for (const SpoolerPrinterTexts& printer : printers) {
        total += text_size(printer.name) + text_size(printer.driver) + text_size(printer.port);
    }
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        needed = std::numeric_limits<std::uint32_t>::max();
        return RecordsFill::TooLarge;
    }
    needed = static_cast<std::uint32_t>(total);
    if (buffer.size() < total) return RecordsFill::BufferTooSmall;
    if (!printers.empty() && !aligned_for_records(buffer.data())) {
        core::panic("printer enumeration buffer is not aligned for its records");
    }

    TextArea texts(buffer.data() + printers.size() * kRecordSize);
    for (std::size_t i = 0; i < printers.size(); ++i) {
        // Braced initialisers run left to right: the texts land in field order.
        new (buffer.data() + i * kRecordSize) SpoolerPrinterRecord{
            texts.place(printers[i].name), texts.place(printers[i].driver), texts.place(printers[i].port)};
    }
    returned = static_cast<std::uint32_t>(printers.size());
    return RecordsFill::Filled;
}

std::span<const SpoolerPrinterRecord> printer_records_in(std::span<const std::byte> buffer,
                                                         std::uint32_t count) {
    if (count == 0) return {};
    if (count > buffer.size() / kRecordSize) {
        core::panic("the spooler reported more printer records than its buffer holds");
    }
    if (!aligned_for_records(buffer.data())) {
        core::panic("printer enumeration buffer is not aligned for its records");
    }
    const auto* first = std::launder(reinterpret_cast<const SpoolerPrinterRecord*>(buffer.data()));
    return {first, count};
}

}  // namespace platform
