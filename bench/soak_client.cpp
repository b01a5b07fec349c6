// Soak of the real client (the e2e build, whose kiosk origin is this
// program's loopback server): its kiosk page makes invoke calls with 10 KB
// answers and reloads itself, document after document, while this program
// reads the client process's resident memory.
//
// Each document registers five event listeners, calls
// get_webview_storage_backup (a 10 KB backup text, written by the first
// document) calls-per-document times, reports to the server and reloads.
// Every second document is served with a policy that blocks the "ipc"
// address, so its calls take the message port and their answers come back
// as evaluated scripts. The resident set is read after the warm-up documents,
// every 100 documents, and at the end; the growth is end against warm-up.
// WebKit's own processes (children of the client) are shown beside it.
//
//   bench_soak_client [--documents N] [--calls C] [--warmup W] [--answer-bytes B]
//
// Needs a display (run it under tests/e2e/with-x.sh).
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/e2e_client.h"
#include "tests/support/e2e_server.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using zp_test::E2eRequest;
using zp_test::E2eResponse;

struct Settings {
    int documents = 1001;  // the first load and 1000 reloads
    int calls = 100;
    int warmup = 50;
    int answer_bytes = 10 * 1024;
};

std::optional<Settings> parse_arguments(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (value <= 0) return std::nullopt;
        if (name == "--documents") {
            settings.documents = value;
        } else if (name == "--calls") {
            settings.calls = value;
        } else if (name == "--warmup") {
            settings.warmup = value;
        } else if (name == "--answer-bytes") {
            settings.answer_bytes = value;
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0 || settings.warmup >= settings.documents) return std::nullopt;
    return settings;
}

std::string soak_page(const Settings& settings) {
    const Json values{
        {"documents", settings.documents}, {"calls", settings.calls}, {"bytes", settings.answer_bytes}};
    return "<!doctype html><meta charset=\"utf-8\"><body><script>\nconst soak = " + values.dump() + ";\n" +
           R"js(
(async () => {
  const internals = window.__BRELT_INTERNALS__;
  const doc = Number(sessionStorage.getItem('soak-document') || '0');
  if (doc === 0) await internals.invoke('backup_webview_storage', {data: 'x'.repeat(soak.bytes)});
  let errors = 0;
  let received = 0;
  for (let i = 0; i < 5; ++i) {
    const handler = internals.transformCallback(() => {});
    // Refused over the message port (no framework command passes there).
    await internals.invoke('plugin:event|listen', {event: 'soak', handler}).catch(() => {});
  }
  for (let i = 0; i < soak.calls; ++i) {
    try {
      received += (await internals.invoke('get_webview_storage_backup')).length;
    } catch (failure) {
      errors += 1;
    }
  }
  sessionStorage.setItem('soak-document', String(doc + 1));
  await fetch('/progress', {method: 'POST', body: JSON.stringify({doc, errors, received})});
  if (doc + 1 < soak.documents) location.reload();
})();
</script>)js";
}

// A status field of a process, in kB ("VmRSS"); 0 when it cannot be read.
long status_kb(int pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::atol(line.c_str() + field.size() + 1);
        }
    }
    return 0;
}

struct Child {
    int pid = 0;
    std::string name;
};

// The processes whose parent is pid (WebKit's web and network processes).
std::vector<Child> children_of(int pid) {
    std::vector<Child> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (dirent* entry = readdir(proc)) {
        const int candidate = std::atoi(entry->d_name);
        if (candidate <= 0) continue;
        std::ifstream status("/proc/" + std::to_string(candidate) + "/status");
        std::string line;
        std::string name;
        while (std::getline(status, line)) {
            if (line.starts_with("Name:")) name = line.substr(line.find_first_not_of(" \t", 5));
            if (line.starts_with("PPid:") && std::atoi(line.c_str() + 5) == pid) {
                children.push_back({candidate, name});
                break;
            }
        }
    }
    closedir(proc);
    return children;
}

std::string webkit_memory(int pid) {
    std::ostringstream text;
    for (const Child& child : children_of(pid)) {
        text << "  " << child.name << " " << status_kb(child.pid, "VmRSS") / 1024 << " MiB";
    }
    return text.str();
}

// The progress report of document doc, once it has come.
std::optional<Json> wait_for_document(const zp_test::E2eServer& server, int doc) {
    const auto matches = [doc](const E2eRequest& request) {
        if (request.path() != "/progress") return false;
        const Json body = Json::parse(request.body, nullptr, false);
        return body.is_object() && body.value("doc", -1) == doc;
    };
    if (!server.wait_for_request(matches, 120s)) return std::nullopt;
    for (const E2eRequest& request : server.requests()) {
        if (matches(request)) return Json::parse(request.body);
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Settings> settings = parse_arguments(argc, argv);
    if (!settings) {
        std::fprintf(stderr,
                     "usage: bench_soak_client [--documents N] [--calls C] [--warmup W] [--answer-bytes B]"
                     " (W < N)\n");
        return 2;
    }
    const std::string page = soak_page(*settings);
    std::atomic<int> served{0};
    auto server = zp_test::E2eServer::start(ZP_E2E_KIOSK_PORT, [&](const E2eRequest& request) {
        if (request.path() == "/progress") return E2eResponse{200, "text/plain", {}, "noted"};
        if (request.path() != "/") return E2eResponse::not_found();
        E2eResponse response = E2eResponse::html(page);
        // Requests of the page arrive one at a time: the document after this
        // one is asked for once this one has reloaded.
        if (served++ % 2 == 1) response.headers.emplace_back("Content-Security-Policy", "connect-src 'self'");
        return response;
    });
    if (!server.ok()) {
        std::fprintf(stderr, "bench-soak: %s\n", server.error().c_str());
        return 1;
    }
    auto client = zp_test::E2eClient::launch({ZP_SOAK_CLIENT, {}, {}, {}});
    if (!client.ok()) {
        std::fprintf(stderr, "bench-soak: %s\n", client.error().c_str());
        return 1;
    }
    const int pid = (*client)->pid();
    std::printf("soak: %d documents (%d reloads), %d calls each with %d-byte answers, warm-up %d documents\n",
                settings->documents, settings->documents - 1, settings->calls, settings->answer_bytes,
                settings->warmup);
    std::printf("%10s %10s %14s  %s\n", "document", "calls", "client RSS", "WebKit processes");

    const auto started = std::chrono::steady_clock::now();
    long warm = 0;
    long last = 0;
    long errors = 0;
    for (int doc = 0; doc < settings->documents; ++doc) {
        const std::optional<Json> report = wait_for_document(**server, doc);
        if (!report) {
            std::fprintf(stderr, "bench-soak: document %d did not report\n%s", doc,
                         (*client)->output().c_str());
            return 1;
        }
        errors += report->value("errors", 0);
        const int done = doc + 1;
        if (done != settings->warmup && done % 100 != 0 && done != settings->documents) continue;
        last = status_kb(pid, "VmRSS");
        if (done == settings->warmup) warm = last;
        std::printf("%10d %10ld %11ld kB %s%s\n", done, static_cast<long>(done) * settings->calls, last,
                    webkit_memory(pid).c_str(), done == settings->warmup ? "  (after warm-up)" : "");
        std::fflush(stdout);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("\nclient RSS after warm-up %ld kB, at the end %ld kB: growth %.2f%%\n", warm, last,
                warm > 0 ? 100.0 * static_cast<double>(last - warm) / static_cast<double>(warm) : 0.0);
    std::printf("failed calls %ld; %.0f s, %.0f calls/s\n", errors, seconds,
                static_cast<double>(settings->documents) * settings->calls / seconds);
    return errors == 0 ? 0 : 1;
}
