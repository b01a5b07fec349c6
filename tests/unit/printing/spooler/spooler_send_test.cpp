// Sending a byte stream as one RAW document: every failure path, the message it
// answers and the spooler calls it makes, in order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/spooler/spooler.h"
#include "tests/unit/printing/spooler/case_label.h"
#include "tests/unit/printing/spooler/fake_spooler.h"

namespace spooler_test {
namespace {

using Calls = std::vector<std::string>;

// Expected entries of the fake's call log, each compared as a whole string; h42 is the handle text
// that appears in every call after OpenPrinter.
const std::string kOpen = "OpenPrinter(Caja 1)";
const std::string kStartDoc =
    "StartDocPrinter(h42, level=1, name=Zelpo Parvel Ticket, output=null, type=RAW)";
const std::string kStartPage = "StartPagePrinter(h42)";
// The 5 is the length of kTicket, the stream that every table row sends.
const std::string kWrite5 = "WritePrinter(h42, 5)";
const std::string kEndPage = "EndPagePrinter(h42)";
const std::string kEndDoc = "EndDocPrinter(h42)";
const std::string kClose = "ClosePrinter(h42)";
// The calls of a send that reaches the write, whatever its outcome.
const Calls kEveryCall = {kOpen, kStartDoc, kStartPage, kWrite5, kEndPage, kEndDoc, kClose};

// Scripted failures: each expected answer ends with the message and then "(os error N)" with this
// code, so both parts must reach the text.
const platform::SpoolerError kOpenError{1801, "The printer name is invalid."};
const platform::SpoolerError kStartDocError{1804, "The specified datatype is invalid."};
const platform::SpoolerError kStartPageError{6, "The handle is invalid."};
const platform::SpoolerError kWriteError{1722, "The RPC server is unavailable."};
// Armed only on the clean-up calls (EndPage, EndDoc, Close); no expected answer contains its
// message, which shows that their errors never replace the first one.
const platform::SpoolerError kCleanupError{31, "A device attached to the system is not functioning."};

// Five bytes, so a write that reports fewer or more than 5 is judged short.
const std::vector<std::uint8_t> kTicket = {0x1B, 0x40, 'H', 'i', 0x0A};

// One row: script arms the fake, expected_error empty means success, and expected_calls is the
// whole ordered log.
struct SendCase {
    const char* label;
    std::function<void(FakeSpooler&)> script;
    std::string expected_error;  // empty: success
    Calls expected_calls;

    // Lets gtest print only the label when a row fails, not its std::function member.
    friend void PrintTo(const SendCase& c, std::ostream* os) { *os << c.label; }
};

class SendWindowsRaw : public testing::TestWithParam<SendCase> {};

TEST_P(SendWindowsRaw, AnswersAndCallsInOrder) {
    const SendCase& c = GetParam();
    FakeSpooler spooler;
    // Runs before the send so that the armed failures are in place when send_windows_raw makes its
    // calls.
    c.script(spooler);

    // The printer name and the ticket are the same in every row; only the fake's script differs.
    const core::Result<void> result = printing::spooler::send_windows_raw(spooler, "Caja 1", kTicket);

    if (c.expected_error.empty()) {
        EXPECT_TRUE(result.ok()) << result.error();
    } else {
        // ASSERT rather than EXPECT, so error() is compared only on a failed result.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.expected_error);
    }
    // The whole log is compared, so a missing clean-up call, or an extra call after a failure,
    // breaks the row.
    EXPECT_EQ(spooler.calls, c.expected_calls);
}

// Read together, the rows give the clean-up rule: an Open failure makes no other call, a StartDoc
// failure only closes, a StartPage failure ends the document and closes without EndPage, and once
// the write is reached all seven calls are made whatever the outcome.
INSTANTIATE_TEST_SUITE_P(
    FailureTable, SendWindowsRaw,
    testing::Values(
        SendCase{"accepted", [](FakeSpooler&) {}, "", kEveryCall},
        SendCase{
            "open_fails",
            [](FakeSpooler& s) { s.fail(Call::Open, kOpenError); },
            "No se pudo abrir la impresora Windows 'Caja 1': The printer name is invalid. (os error 1801)",
            {kOpen}},
        SendCase{"start_doc_fails",
                 [](FakeSpooler& s) { s.fail(Call::StartDoc, kStartDocError); },
                 "No se pudo iniciar el documento RAW: The specified datatype is invalid. (os error 1804)",
                 {kOpen, kStartDoc, kClose}},
        // The clean-up EndDocPrinter fails as well: the answer still names the StartPage error.
        SendCase{"start_page_fails",
                 [](FakeSpooler& s) {
                     s.fail(Call::StartPage, kStartPageError);
                     s.fail(Call::EndDoc, kCleanupError);
                 },
                 "No se pudo iniciar la pagina de impresion: The handle is invalid. (os error 6)",
                 {kOpen, kStartDoc, kStartPage, kEndDoc, kClose}},
        // The successful clean-up calls reset the fake's last error to "no error".
        SendCase{"start_page_fails_cleanup_succeeds",
                 [](FakeSpooler& s) { s.fail(Call::StartPage, kStartPageError); },
                 "No se pudo iniciar la pagina de impresion: The handle is invalid. (os error 6)",
                 {kOpen, kStartDoc, kStartPage, kEndDoc, kClose}},
        SendCase{
            "write_fails", [](FakeSpooler& s) { s.fail(Call::Write, kWriteError); },
            "Error enviando bytes RAW a la impresora Windows: The RPC server is unavailable. (os error 1722)",
            kEveryCall},
        SendCase{
            "write_fails_cleanup_fails",
            [](FakeSpooler& s) {
                // Every clean-up call fails as well; the write error is still the one reported,
                // and none of the three calls is skipped.
                s.fail(Call::Write, kWriteError);
                s.fail(Call::EndPage, kCleanupError);
                s.fail(Call::EndDoc, kCleanupError);
                s.fail(Call::Close, kCleanupError);
            },
            "Error enviando bytes RAW a la impresora Windows: The RPC server is unavailable. (os error 1722)",
            kEveryCall},
        SendCase{"short_write", [](FakeSpooler& s) { s.written_instead = 3; },
                 "Datos incompletos en spooler Windows: se enviaron 3 de 5 bytes", kEveryCall},
        SendCase{"nothing_written", [](FakeSpooler& s) { s.written_instead = 0; },
                 "Datos incompletos en spooler Windows: se enviaron 0 de 5 bytes", kEveryCall},
        SendCase{"more_reported_than_given", [](FakeSpooler& s) { s.written_instead = 6; },
                 "Datos incompletos en spooler Windows: se enviaron 6 de 5 bytes", kEveryCall},
        SendCase{"end_and_close_failures_ignored",
                 [](FakeSpooler& s) {
                     // After a full write, clean-up errors leave the result ok.
                     s.fail(Call::EndPage, kCleanupError);
                     s.fail(Call::EndDoc, kCleanupError);
                     s.fail(Call::Close, kCleanupError);
                 },
                 "", kEveryCall}),
    CaseLabel());

TEST(SendWindowsRawData, TheSpoolerReceivesTheWholeStream) {
    FakeSpooler spooler;
    std::vector<std::uint8_t> data(70000);
    // Each byte is i * 31 cut to 8 bits: for i = 9 that is 279, stored as 23. A lost, repeated or
    // reordered stretch therefore changes what written_bytes holds.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31);

    ASSERT_TRUE(printing::spooler::send_windows_raw(spooler, "Caja 1", data).ok());
    EXPECT_EQ(spooler.written_bytes, data);
}

// An empty stream is not refused: the full sequence runs, with a zero-length WritePrinter.
TEST(SendWindowsRawData, AnEmptyStreamIsOneDocumentWithOneEmptyPage) {
    FakeSpooler spooler;

    ASSERT_TRUE(printing::spooler::send_windows_raw(spooler, "Caja 1", {}).ok());
    EXPECT_EQ(spooler.calls,
              (Calls{kOpen, kStartDoc, kStartPage, "WritePrinter(h42, 0)", kEndPage, kEndDoc, kClose}));
}

// opened is the name expected both in OpenPrinter and in the quoted answer.
struct NameCase {
    const char* label;
    std::string given;
    std::string opened;  // empty: refused before any spooler call

    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }
};

class SendWindowsRawName : public testing::TestWithParam<NameCase> {};

TEST_P(SendWindowsRawName, IsTrimmedBeforeItIsOpenedAndQuoted) {
    const NameCase& c = GetParam();
    FakeSpooler spooler;
    // With Open failing, a named send stops after one call, so the log and the answer show exactly
    // the trimmed name that was used.
    spooler.fail(Call::Open, kOpenError);

    const core::Result<void> result = printing::spooler::send_windows_raw(spooler, c.given, kTicket);

    ASSERT_FALSE(result.ok());
    // Blank names are refused with their own message and leave the log empty.
    if (c.opened.empty()) {
        EXPECT_EQ(result.error(), "Nombre de impresora Windows requerido");
        EXPECT_TRUE(spooler.calls.empty());
    } else {
        EXPECT_EQ(result.error(), "No se pudo abrir la impresora Windows '" + c.opened +
                                      "': The printer name is invalid. (os error 1801)");
        EXPECT_EQ(spooler.calls, Calls{"OpenPrinter(" + c.opened + ")"});
    }
}

// Leading and trailing runs of the labelled spaces go, but inner ones are kept, and a name made
// only of blanks counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Names, SendWindowsRawName,
    testing::Values(NameCase{"plain", "Caja 1", "Caja 1"},
                    NameCase{"spaces_around", "  Caja 1 \t\r\n", "Caja 1"},
                    NameCase{"no_break_space",
                             "\xC2\xA0"
                             "Caja 1"
                             "\xC2\xA0",
                             "Caja 1"},
                    NameCase{"ideographic_space",
                             "\xE3\x80\x80"
                             "Caja 1"
                             "\xE3\x80\x80",
                             "Caja 1"},
                    NameCase{"inner_white_space_kept", " Caja\xE3\x80\x80 1 ", "Caja\xE3\x80\x80 1"},
                    NameCase{"non_ascii_name", " Impresora Cocina \xC3\xB1 ", "Impresora Cocina \xC3\xB1"},
                    NameCase{"empty", "", ""}, NameCase{"blanks_only", " \t\n ", ""},
                    NameCase{"unicode_blanks_only", "\xC2\xA0\xE3\x80\x80\xE2\x80\xA8\xC2\x85", ""}),
    CaseLabel());

}  // namespace
}  // namespace spooler_test
