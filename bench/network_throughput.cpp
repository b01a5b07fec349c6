// Throughput of send_network to a loopback sink, side by side with socat
// sending the same bytes from a file to the same sink. Both are timed the same
// way, on the sink's side: from the accepted connection to its end of stream.
// scripts/bench-network.sh runs it and prints the ratio.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "printing/network/network.h"
#include "tests/support/loopback_listener.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using zp_test::LoopbackListener;
using Clock = std::chrono::steady_clock;

std::size_t stream_size() {
    // ZP_BENCH_STREAM_MIB overrides the default 64 MiB.
    const char* mib = std::getenv("ZP_BENCH_STREAM_MIB");
    return (mib != nullptr ? std::strtoull(mib, nullptr, 10) : 64) << 20;
}

const std::vector<std::uint8_t>& payload() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> data(stream_size());
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + i / 4099);
        return data;
    }();
    return bytes;
}

// The payload as a file for socat, in a folder of its own removed at exit.
class PayloadFile {
public:
    PayloadFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zp-bench-network-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder_ = pattern;
        file_ = folder_ / "payload.bin";
        std::ofstream out(file_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(payload().data()),
                  static_cast<std::streamsize>(payload().size()));
        if (!out) std::abort();
    }
    ~PayloadFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    PayloadFile(const PayloadFile&) = delete;
    PayloadFile& operator=(const PayloadFile&) = delete;

    const std::filesystem::path& path() const { return file_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

const std::filesystem::path& payload_file() {
    static const PayloadFile file;
    return file.path();
}

// Runs one transfer to a fresh connection of sink and reports the sink's time
// for it; returns false (after marking the state) when it failed.
template <typename Send>
bool timed_transfer(benchmark::State& state, LoopbackListener& sink, double& sender_seconds, Send&& send) {
    const std::size_t before = sink.connections().size();
    const auto start = Clock::now();
    if (!send()) return false;
    sender_seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (!sink.wait_for_closed_connections(before + 1, 60s)) {
        state.SkipWithError("the sink did not see the end of the stream");
        return false;
    }
    const auto connection = sink.connections()[before];
    if (connection.byte_count != payload().size()) {
        state.SkipWithError("the sink received a different number of bytes");
        return false;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(connection.closed_at - connection.accepted_at).count());
    return true;
}

void report(benchmark::State& state, double sender_seconds) {
    const auto bytes = static_cast<double>(payload().size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload().size()));
    // The sender's own view: call (or process) start to its end, connect included.
    if (sender_seconds > 0) {
        state.counters["sender_MiB/s"] =
            static_cast<double>(state.iterations()) * bytes / sender_seconds / (1024.0 * 1024.0);
    }
}

void BM_send_network(benchmark::State& state) {
    const auto& data = payload();
    LoopbackListener sink(LoopbackListener::Mode::Count);
    double sender_seconds = 0;
    for (auto _ : state) {
        const bool ok = timed_transfer(state, sink, sender_seconds, [&] {
            const auto sent = printing::network::send_network(sink.address(), sink.port(), data);
            if (!sent.ok()) state.SkipWithError(sent.error().c_str());
            return sent.ok();
        });
        if (!ok) break;
    }
    report(state, sender_seconds);
}

// socat with its default block size, or with the one given as the argument.
void BM_socat(benchmark::State& state) {
    const std::string file = payload_file().string();
    LoopbackListener sink(LoopbackListener::Mode::Count);
    std::vector<std::string> arguments = {"socat", "-u"};
    if (state.range(0) > 0) {
        arguments.push_back("-b");
        arguments.push_back(std::to_string(state.range(0)));
    }
    arguments.push_back("FILE:" + file);
    arguments.push_back("TCP:" + sink.address() + ":" + std::to_string(sink.port()));
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    double sender_seconds = 0;
    for (auto _ : state) {
        const bool ok = timed_transfer(state, sink, sender_seconds, [&] {
            pid_t child = 0;
            if (::posix_spawnp(&child, "socat", nullptr, nullptr, argv.data(), environ) != 0) {
                state.SkipWithError("socat could not be started");
                return false;
            }
            int status = 0;
            if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                state.SkipWithError("socat failed");
                return false;
            }
            return true;
        });
        if (!ok) break;
    }
    report(state, sender_seconds);
}

BENCHMARK(BM_send_network)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_socat)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->ArgName("block");
BENCHMARK(BM_socat)
    ->Arg(1 << 20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->ArgName("block");

}  // namespace

BENCHMARK_MAIN();
