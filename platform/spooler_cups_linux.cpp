// The spooler calls on CUPS, through libcups and the server it is pointed at
// (its own settings: CUPS_SERVER, client.conf, the local socket).
//
// How the calls map:
//   enum_printers      cupsGetDests2 afresh on every call: name, printer-make-and-model as the
//                      driver, device-uri (without user name and password) as the port; saved
//                      option sets (instances) of a queue are not printers and are left out;
//                      the flags ask for local and connected printers, which is all CUPS knows.
//   open_printer       its own connection to the server, and cupsGetNamedDest: a name that the
//                      server does not know fails here.
//   start_doc_printer  cupsCreateJob on the queue, titled with the document name.
//   start_page/end_page  bookkeeping only: a RAW stream has no pages.
//   write_printer      the job's one document: cupsStartDocument (CUPS_FORMAT_RAW, last document),
//                      cupsWriteRequestData with the whole stream, cupsFinishDocument. The server
//                      accepts the document only when it is finished, so success here means the
//                      spooler holds the whole stream. One write with data per document; a
//                      write of no bytes sends nothing (the server refuses empty documents).
//   end_doc_printer    nothing more when the document was accepted; otherwise the job, which
//                      would never print, is cancelled (cupsCancelJob2): an empty stream
//                      leaves no job behind.
//   close_printer      cancels a job still open, closes the connection.
//
// Errors: a failing libcups call gives code = cupsLastError() (the IPP status, for example 1030
// for client-error-not-found) and message = cupsLastErrorString(), read right after the call;
// a server that cannot be reached is service-unavailable (1282). What this layer refuses itself
// (unknown handle, unsupported level or data type, calls out of order, a buffer too small) gives
// an errno value and its system message. IPP error statuses start at 0x400, above every errno
// value, so the two never meet.

#include <cups/cups.h>

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/spooler_api.h"
#include "platform/spooler_device_uri.h"
#include "platform/spooler_records.h"

namespace platform {
namespace {

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using HttpConnection = std::unique_ptr<http_t, HttpClose>;

struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using OwnedDest = std::unique_ptr<cups_dest_t, DestFree>;

class DestList {
public:
    DestList() { count_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_); }
    ~DestList() { cupsFreeDests(count_, dests_); }
    DestList(const DestList&) = delete;
    DestList& operator=(const DestList&) = delete;

    std::span<const cups_dest_t> dests() const { return {dests_, static_cast<std::size_t>(count_)}; }

private:
    cups_dest_t* dests_ = nullptr;
    int count_ = 0;
};

SpoolerError errno_error(int code) {
    return {code, std::system_category().message(code)};
}

// The error libcups recorded for the call that just failed on this thread.
SpoolerError cups_error() {
    const ipp_status_t status = cupsLastError();
    const char* message = cupsLastErrorString();
    return {static_cast<int>(status),
            message != nullptr && *message != '\0' ? message : ippErrorString(status)};
}

bool ipp_failed(ipp_status_t status) {
    return status > IPP_STATUS_OK_CONFLICTING;
}

std::optional<std::string> dest_option(const cups_dest_t& dest, const char* name) {
    const char* value = cupsGetOption(name, dest.num_options, dest.options);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

SpoolerPrinterTexts printer_texts(const cups_dest_t& dest) {
    std::optional<std::string> port = dest_option(dest, "device-uri");
    if (port) port = device_uri_without_userinfo(*port);
    return {dest.name != nullptr ? std::optional<std::string>(dest.name) : std::nullopt,
            dest_option(dest, "printer-make-and-model"), std::move(port)};
}

// The one job that a document of an open printer becomes.
struct Job {
    int id = 0;
    std::string title;
    bool page_open = false;
    bool document_sent = false;
    bool document_accepted = false;
};

struct OpenPrinter {
    std::string name;
    HttpConnection http;
    std::optional<Job> job;
};

class CupsSpooler final : public SpoolerApi {
public:
    ~CupsSpooler() override {
        for (auto& [handle, printer] : printers_) cancel_unfinished_job(printer);
    }

    bool enum_printers(std::uint32_t /*flags*/, std::uint32_t level, std::span<std::byte> buffer,
                       std::uint32_t& needed, std::uint32_t& returned) override {
        needed = 0;
        returned = 0;
        if (level != kPrinterInfoLevel2) return fail(errno_error(EINVAL));
        const DestList list;
        // A server without queues answers not-found: that is an empty list, not a failure.
        if (list.dests().empty() && ipp_failed(cupsLastError()) &&
            cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
            return fail(cups_error());
        }
        std::vector<SpoolerPrinterTexts> printers;
        for (const cups_dest_t& dest : list.dests()) {
            if (dest.instance == nullptr) printers.push_back(printer_texts(dest));
        }
        switch (fill_printer_records(printers, buffer, needed, returned)) {
            case RecordsFill::Filled:
                return true;
            case RecordsFill::BufferTooSmall:
                return fail(errno_error(ENOBUFS));
            case RecordsFill::TooLarge:
                return fail(errno_error(EOVERFLOW));
        }
        return fail(errno_error(EINVAL));
    }

    bool open_printer(std::string_view name, SpoolerHandle& handle) override {
        handle = kNoPrinter;
        if (name.empty() || name.find('\0') != std::string_view::npos) return fail(errno_error(EINVAL));
        OpenPrinter printer{std::string(name), nullptr, std::nullopt};
        printer.http.reset(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                        kConnectTimeoutMs, nullptr));
        if (!printer.http) return fail(cups_error());  // service-unavailable, with libcups's reason
        const OwnedDest dest(cupsGetNamedDest(printer.http.get(), printer.name.c_str(), nullptr));
        if (!dest) return fail(cups_error());
        handle = SpoolerHandle{next_handle_++};
        printers_.emplace(handle, std::move(printer));
        return true;
    }

    std::uint32_t start_doc_printer(SpoolerHandle handle, std::uint32_t level,
                                    const SpoolerDocInfo& info) override {
        OpenPrinter* printer = find(handle);
        if (printer == nullptr) return fail_job(errno_error(EBADF));
        if (level != kDocInfoLevel1 || info.output_file || info.data_type != "RAW" || printer->job) {
            return fail_job(errno_error(EINVAL));
        }
        Job job{0, std::string(info.document_name)};
        job.id = cupsCreateJob(printer->http.get(), printer->name.c_str(), job.title.c_str(), 0, nullptr);
        if (job.id <= 0) return fail_job(cups_error());
        printer->job = std::move(job);
        return static_cast<std::uint32_t>(printer->job->id);
    }

    bool start_page_printer(SpoolerHandle handle) override {
        OpenPrinter* printer = find_with_job(handle);
        if (printer == nullptr) return false;
        if (printer->job->page_open) return fail(errno_error(EINVAL));
        printer->job->page_open = true;
        return true;
    }

    bool write_printer(SpoolerHandle handle, const std::uint8_t* data, std::uint32_t count,
                       std::uint32_t& written) override {
        written = 0;
        OpenPrinter* printer = find_with_job(handle);
        if (printer == nullptr) return false;
        Job& job = *printer->job;
        if (job.document_sent) return fail(errno_error(EINVAL));
        if (count == 0) return true;  // the server refuses empty documents; nothing is lost
        job.document_sent = true;
        http_t* http = printer->http.get();
        const char* queue = printer->name.c_str();
        if (cupsStartDocument(http, queue, job.id, job.title.c_str(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            return fail(cups_error());
        }
        if (cupsWriteRequestData(http, reinterpret_cast<const char*>(data), count) != HTTP_STATUS_CONTINUE) {
            const SpoolerError error = cups_error();
            (void)cupsFinishDocument(http, queue);  // ends the request; the job is cancelled later
            return fail(error);
        }
        if (ipp_failed(cupsFinishDocument(http, queue))) return fail(cups_error());
        job.document_accepted = true;
        written = count;
        return true;
    }

    bool end_page_printer(SpoolerHandle handle) override {
        OpenPrinter* printer = find_with_job(handle);
        if (printer == nullptr) return false;
        if (!printer->job->page_open) return fail(errno_error(EINVAL));
        printer->job->page_open = false;
        return true;
    }

    bool end_doc_printer(SpoolerHandle handle) override {
        OpenPrinter* printer = find_with_job(handle);
        if (printer == nullptr) return false;
        const bool ended = cancel_unfinished_job(*printer);
        printer->job.reset();
        return ended || fail(cups_error());
    }

    bool close_printer(SpoolerHandle handle) override {
        const auto found = printers_.find(handle);
        if (found == printers_.end()) return fail(errno_error(EBADF));
        cancel_unfinished_job(found->second);
        printers_.erase(found);
        return true;
    }

    SpoolerError last_error() const override { return last_error_; }

private:
    static constexpr int kConnectTimeoutMs = 30000;

    bool fail(SpoolerError error) {
        last_error_ = std::move(error);
        return false;
    }
    std::uint32_t fail_job(SpoolerError error) {
        fail(std::move(error));
        return 0;
    }

    OpenPrinter* find(SpoolerHandle handle) {
        const auto found = printers_.find(handle);
        return found == printers_.end() ? nullptr : &found->second;
    }

    // An open printer with a started job; fails the call when there is none.
    OpenPrinter* find_with_job(SpoolerHandle handle) {
        OpenPrinter* printer = find(handle);
        if (printer == nullptr) {
            fail(errno_error(EBADF));
            return nullptr;
        }
        if (!printer->job) {
            fail(errno_error(EINVAL));
            return nullptr;
        }
        return printer;
    }

    // A job whose document was not accepted would wait in the queue for ever: cancel it.
    // True when nothing was left to cancel or the cancellation went through.
    static bool cancel_unfinished_job(OpenPrinter& printer) {
        if (!printer.job || printer.job->document_accepted) return true;
        const int job_id = printer.job->id;
        printer.job.reset();
        return !ipp_failed(cupsCancelJob2(printer.http.get(), printer.name.c_str(), job_id, 0));
    }

    std::map<SpoolerHandle, OpenPrinter> printers_;
    std::uintptr_t next_handle_ = 1;
    SpoolerError last_error_;
};

}  // namespace

std::unique_ptr<SpoolerApi> make_system_spooler() {
    return std::make_unique<CupsSpooler>();
}

}  // namespace platform
