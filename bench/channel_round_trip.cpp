// Calls per second of `ping` through the whole command channel in a WebKitGTK
// web view, beside bare custom-scheme round trips in the same web view, all
// in one run. One window shows a page of the "bench" scheme that awaits, one
// call after another, blocks of each variant:
//   channel      window.__BRELT_INTERNALS__.invoke('ping'): the page's invoke
//                and transport, the "ipc" scheme, parsing, routing, the
//                shell's dispatcher;
//   bare         fetch POST bench://localhost/ping with the channel's headers
//                and body, answered "pong" at once by this program (same
//                origin, no channel code);
//   ipc          the same fetch to ipc://localhost/ping, carrying the
//                process's invoke key: the channel's host side and the
//                cross-origin request, without the page's invoke;
//   ipc_ids      as ipc, with two fresh callback ids from
//                crypto.getRandomValues in the headers, as invoke sends;
//   ipc_headers  as ipc, with a Headers object filled by set(), as the
//                transport builds it.
// The last three split the gap between channel and bare by timers. Rounds
// run one block of every variant, rotating their order; a variant's figure is
// the median of its rounds, a ratio the median of the rounds' ratios (blocks
// of one round run next to each other, so other load on the machine moves the
// ratio little). Host-side timers give the time the shell's dispatcher and
// this program's handler spend on the loop thread per call, the answer to
// WebKit included.
//
//   bench_channel_round_trip [--calls N] [--rounds R] [--warmup W]
//
// Needs a display (run it under tests/e2e/with-x.sh).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "brelt/app.h"
#include "brelt/backend.h"
#include "shell/commands/dispatcher.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
using namespace std::chrono_literals;

struct Variant {
    std::string_view name;
    std::string_view label;
    std::string_view call;  // a script expression: a function returning a promise of "pong"
};

constexpr Variant kVariants[] = {
    {"channel", "invoke('ping'), whole channel", "() => window.__BRELT_INTERNALS__.invoke('ping')"},
    {"bare", "bare fetch bench://, constant", "() => post('bench://localhost/ping', headers('1', '2'))"},
    {"ipc", "fetch ipc:// with key, no invoke", "() => post('ipc://localhost/ping', headers('1', '2'))"},
    {"ipc_ids", "  + random callback ids",
     "() => post('ipc://localhost/ping', headers(randomId(), randomId()))"},
    {"ipc_headers", "  + Headers object and set()", "() => post('ipc://localhost/ping', headersObject())"},
};

struct Settings {
    int calls = 200;
    int rounds = 30;
    int warmup = 300;
};

std::optional<Settings> parse_arguments(int argc, char** argv) {
    Settings settings;
    for (int index = 1; index < argc; ++index) {
        const std::string_view name = argv[index];
        int* target = name == "--calls"    ? &settings.calls
                      : name == "--rounds" ? &settings.rounds
                      : name == "--warmup" ? &settings.warmup
                                           : nullptr;
        if (target == nullptr || index + 1 >= argc) return std::nullopt;
        *target = std::atoi(argv[++index]);
        if (*target <= 0) return std::nullopt;
    }
    return settings;
}

// Time spent in a host-side handler, added up on the loop thread.
class HostTimer {
public:
    template <typename Body>
    auto time(Body&& body) {
        const auto start = Clock::now();
        auto result = body();
        total_ += Clock::now() - start;
        ++calls_;
        return result;
    }
    double micros_per_call() const {
        return calls_ == 0 ? 0.0 : std::chrono::duration<double, std::micro>(total_).count() / calls_;
    }

private:
    Clock::duration total_{};
    long calls_ = 0;
};

std::string page(const Settings& settings, std::string_view invoke_key) {
    Json names = Json::array();
    std::string calls = "{\n";
    for (const Variant& variant : kVariants) {
        names.push_back(variant.name);
        calls += "  " + std::string(variant.name) + ": " + std::string(variant.call) + ",\n";
    }
    calls += "}";
    const Json config{{"calls", settings.calls},
                      {"rounds", settings.rounds},
                      {"warmup", settings.warmup},
                      {"key", invoke_key},
                      {"variants", names}};
    return R"(<!doctype html><meta charset="utf-8"><body><script>
const config = )" +
           config.dump() +
           R"(;
const randomId = () => String(window.crypto.getRandomValues(new Uint32Array(1))[0]);
const headers = (callback, error) => ({
  'Content-Type': 'application/json',
  'Brelt-Callback': callback,
  'Brelt-Error': error,
  'Brelt-Invoke-Key': config.key,
});
function headersObject() {
  const object = new Headers({});
  for (const [name, value] of Object.entries(headers('1', '2'))) object.set(name, value);
  return object;
}
const post = async (address, headers) =>
  (await fetch(address, { method: 'POST', headers, body: '{}' })).json();
const calls = )" +
           calls +
           R"(;
async function block(variant, count) {
  const call = calls[variant];
  const start = performance.now();
  for (let i = 0; i < count; i += 1) {
    const answer = await call();
    if (answer !== 'pong') throw new Error(variant + ' answered ' + JSON.stringify(answer));
  }
  return performance.now() - start;
}
(async () => {
  const report = { userAgent: navigator.userAgent, milliseconds: {} };
  try {
    for (const variant of config.variants) {
      await block(variant, config.warmup);
      report.milliseconds[variant] = [];
    }
    for (let round = 0; round < config.rounds; round += 1) {
      for (let k = 0; k < config.variants.length; k += 1) {
        const variant = config.variants[(round + k) % config.variants.length];
        report.milliseconds[variant].push(await block(variant, config.calls));
      }
    }
  } catch (failure) {
    report.error = String(failure);
  }
  await fetch('bench://localhost/report', { method: 'POST', body: JSON.stringify(report) });
})();
</script>)";
}

brelt::channel::HttpResponse text_response(std::string_view content_type, std::string_view body) {
    brelt::channel::HttpResponse response;
    response.headers.append("Content-Type", std::string(content_type));
    response.body.assign(body.begin(), body.end());
    return response;
}

// The invoke key sits in the transport script of every page (the page keeps it
// in a closure); the ipc variants need it to be answered at all.
std::string invoke_key_of(const brelt::AppHandle& app) {
    constexpr std::string_view marker = "const __BRELT_INVOKE_KEY__ = \"";
    for (const std::string& script : app.page_scripts(brelt::channel::WebviewRef{"main", "main"})) {
        const std::size_t start = script.find(marker);
        if (start == std::string::npos) continue;
        const std::size_t from = start + marker.size();
        return script.substr(from, script.find('"', from) - from);
    }
    return {};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<double> rates_of(const Json& milliseconds, int calls) {
    std::vector<double> rates;
    for (const Json& block : milliseconds) rates.push_back(calls * 1000.0 / block.get<double>());
    return rates;
}

// The rate of variant over the rate of base, round by round, and their median.
double paired_ratio(const Json& milliseconds, std::string_view variant, std::string_view base) {
    const Json& of = milliseconds.at(std::string(variant));
    const Json& against = milliseconds.at(std::string(base));
    std::vector<double> ratios;
    for (std::size_t round = 0; round < of.size(); ++round)
        ratios.push_back(against[round].get<double>() / of[round].get<double>());
    return median(ratios);
}

int report_figures(const Json& report, const Settings& settings, const HostTimer& dispatcher,
                   const HostTimer& bench_handler) {
    if (!report.is_object() || report.contains("error") || !report.contains("milliseconds")) {
        std::fprintf(stderr, "bench_channel_round_trip: the page failed: %s\n", report.dump().c_str());
        return 1;
    }
    const Json& milliseconds = report.at("milliseconds");
    std::printf("%d sequential awaited calls per block, %d rounds; medians of the rounds\n", settings.calls,
                settings.rounds);
    std::printf("web view: %s\n", report.value("userAgent", "").c_str());
    Json result = Json::object();
    for (const Variant& variant : kVariants) {
        const std::vector<double> rates =
            rates_of(milliseconds.at(std::string(variant.name)), settings.calls);
        const double rate = median(rates);
        result[std::string(variant.name)] = rate;
        std::printf("  %-34s %6.0f calls/s %6.1f us/call  (rounds %.0f..%.0f)",
                    std::string(variant.label).c_str(), rate, 1e6 / rate,
                    *std::min_element(rates.begin(), rates.end()),
                    *std::max_element(rates.begin(), rates.end()));
        if (variant.name != "bare")
            std::printf("  / bare %.3f", paired_ratio(milliseconds, variant.name, "bare"));
        std::printf("\n");
    }
    const double ratio = paired_ratio(milliseconds, "channel", "bare");
    std::printf("  %-34s %6.3f  (target >= 0.85)\n", "ratio channel / bare", ratio);
    std::printf(
        "host side, loop thread, answer included: dispatcher %.1f us/call, bench handler %.1f us/call\n",
        dispatcher.micros_per_call(), bench_handler.micros_per_call());
    std::printf("RESULT %s\n",
                Json{{"calls_per_second", result}, {"channel_over_bare", ratio}}.dump().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Settings> settings = parse_arguments(argc, argv);
    if (!settings) {
        std::fprintf(stderr, "usage: bench_channel_round_trip [--calls N] [--rounds R] [--warmup W]\n");
        return 2;
    }
    constexpr int kTimedOut = 99;
    std::mutex report_mutex;
    std::optional<Json> report;
    std::string served_page;
    HostTimer dispatcher;
    HostTimer bench_handler;

    brelt::Builder builder;
    builder.invoke_handler([&](brelt::channel::CommandCall& call) {
        return dispatcher.time([&] { return shell::commands::dispatch_invoke(call); });
    });
    builder.register_asynchronous_uri_scheme_protocol(
        "bench", [&](const brelt::AppHandle& app, const brelt::channel::HttpRequest& request,
                     brelt::channel::HttpResponder responder) {
            const std::string_view uri = request.uri;
            if (uri.ends_with("/ping")) {
                bench_handler.time([&] {
                    responder.respond(text_response("application/json", "\"pong\""));
                    return true;
                });
            } else if (uri.ends_with("/report")) {
                {
                    std::lock_guard lock(report_mutex);
                    report = Json::parse(request.body.begin(), request.body.end(), nullptr, false);
                }
                responder.respond(text_response("text/plain", "noted"));
                app.exit(0);
            } else {
                responder.respond(text_response("text/html; charset=utf-8", served_page));
            }
        });
    builder.setup([](const brelt::AppHandle& app) -> core::Result<void> {
        auto address = ZP_TRY(brelt::url::Url::parse("bench://localhost/index.html"));
        brelt::WebviewWindowBuilder window(app, "main", brelt::PageUrl::custom_protocol(address));
        window.inner_size(800, 600);
        ZP_TRY(std::move(window).build());
        return core::success();
    });

    brelt::AppContext context;
    context.config.identifier = "com.zelpo.parvel.bench";
    auto built = std::move(builder).build_on(brelt::make_default_backend(), std::move(context));
    if (!built.ok()) {
        std::fprintf(stderr, "bench_channel_round_trip: %s\n", built.error().c_str());
        return 1;
    }
    const brelt::AppHandle app = *built;
    served_page = page(*settings, invoke_key_of(app));
    app.runtime().spawn_after(300s, [app] { app.exit(kTimedOut); });
    const int code = app.run_until_exit([&](const core::Result<void>& ready) {
        if (!ready.ok()) {
            std::fprintf(stderr, "bench_channel_round_trip: %s\n", ready.error().c_str());
            app.exit(1);
        }
    });
    if (code != 0) {
        std::fprintf(stderr, "bench_channel_round_trip: the run ended with %d%s\n", code,
                     code == kTimedOut ? " (time-out)" : "");
        return 1;
    }
    std::lock_guard lock(report_mutex);
    return report_figures(report.value_or(Json()), *settings, dispatcher, bench_handler);
}
