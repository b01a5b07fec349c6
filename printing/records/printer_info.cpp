#include "printing/records/printer_info.h"

#include <string_view>

namespace printing::records {
namespace {

// Quotes and backslashes escaped, the five common control characters by
// their short escapes, other bytes below 0x20 as \u00xx; every other byte,
// "/" and the bytes of non-ASCII characters included, is written as it is.
void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHexDigits[byte >> 4];
                    out += kHexDigits[byte & 0x0f];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void append_member(std::string& out, std::string_view key_with_quotes_and_colon, std::string_view text) {
    out += key_with_quotes_and_colon;
    append_json_string(out, text);
}

void append_member(std::string& out, std::string_view key_with_quotes_and_colon, std::uint16_t number) {
    out += key_with_quotes_and_colon;
    out += std::to_string(number);
}

}  // namespace

std::string serialize_printer_list(const std::vector<PrinterInfo>& printers) {
    std::string out;
    // Fixed keys and numbers take about 90 bytes per entry; texts come on top.
    std::size_t estimate = 2;
    for (const PrinterInfo& printer : printers) {
        estimate += 96 + printer.kind.size() + printer.address.size() + printer.description.size();
    }
    out.reserve(estimate);

    out += '[';
    bool first = true;
    for (const PrinterInfo& printer : printers) {
        if (!first) out += ',';
        first = false;
        append_member(out, "{\"kind\":", printer.kind);
        append_member(out, ",\"address\":", printer.address);
        append_member(out, ",\"port\":", printer.port);
        append_member(out, ",\"vendor_id\":", printer.vendor_id);
        append_member(out, ",\"product_id\":", printer.product_id);
        append_member(out, ",\"description\":", printer.description);
        out += '}';
    }
    out += ']';
    return out;
}

}  // namespace printing::records
