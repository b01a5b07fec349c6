#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/http_get.h"
#include "printing/logo/download.h"
#include "printing/logo/logo.h"
#include "tests/support/http_test_server.h"
#include "tests/support/process_memory.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/printing/logo/image_fixtures.h"

namespace printing {
namespace {

using namespace std::chrono_literals;
using logo_test::Bytes;
using logo_test::Pixels;
using zp_test::HttpRequest;
using zp_test::HttpResponse;
using zp_test::HttpTestServer;
using Clock = std::chrono::steady_clock;

std::string as_text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

const std::string& logo_png() {
    static const std::string png = as_text(logo_test::encode_png(Pixels::filled(640, 480, {0, 0, 0})));
    return png;
}

using platform::HttpFailure;

std::string download_error(const std::string& url, HttpFailure failure) {
    return "Error descargando logo desde '" + url + "': " + platform::http_failure_text(failure);
}

class LogoDownloadTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // A proxy from the environment must not take loopback requests away.
        static const testing_support::ScopedEnv lower("no_proxy", "127.0.0.1,localhost");
        static const testing_support::ScopedEnv upper("NO_PROXY", "127.0.0.1,localhost");
    }

    // Serves the logo at /logo.png, a 404 page elsewhere, and /hop/N
    // redirects N times before it reaches the logo.
    static HttpResponse route(const HttpRequest& request) {
        const std::string path = request.path();
        if (path == "/logo.png" || path == "/logo%20name.png") {
            return HttpResponse::ok(logo_png(), "image/png");
        }
        if (path.starts_with("/hop/")) {
            const int left = std::atoi(path.c_str() + 5);
            return left == 0 ? HttpResponse::ok(logo_png(), "image/png")
                             : HttpResponse::redirect("/hop/" + std::to_string(left - 1));
        }
        if (path == "/to-file") return HttpResponse::redirect("file:///etc/hostname");
        if (path == "/server-error") return HttpResponse{500, {}, logo_png(), false, false};
        return HttpResponse::not_found_html();
    }

    HttpTestServer server_{route};
};

TEST_F(LogoDownloadTest, FetchesTheImageWithTheClientsDefaultHeadersOnly) {
    const std::string url = server_.url("/logo.png?v=3&size=big");
    const auto block = logo::fetch_logo_raster(url, 384);
    ASSERT_TRUE(block.ok()) << block.error();
    EXPECT_EQ(block->size(), 13839u);

    const std::vector<HttpRequest> requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/logo.png?v=3&size=big");
    // The client's own defaults only: Accept "*/*", and on Windows the system
    // client's Connection header, which it always sends. The order is the client's.
    zp_test::HttpHeaders expected = {{"Host", "127.0.0.1:" + std::to_string(server_.port())},
                                     {"Accept", "*/*"}};
#ifdef _WIN32
    expected.emplace_back("Connection", "Keep-Alive");
#endif
    zp_test::HttpHeaders sent = requests[0].headers;
    std::sort(expected.begin(), expected.end());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, expected);
}

TEST_F(LogoDownloadTest, StatusIsNotExamined) {
    // A 500 that carries an image still gives the logo ...
    const auto block = logo::fetch_logo_raster(server_.url("/server-error"), 384);
    ASSERT_TRUE(block.ok()) << block.error();
    EXPECT_EQ(block->size(), 13839u);
    // ... and a 404 page reaches the decoder, which refuses it.
    const auto missing = logo::fetch_logo_raster(server_.url("/missing.png"), 384);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().starts_with("Error decodificando imagen del logo: ")) << missing.error();
}

TEST_F(LogoDownloadTest, FollowsAtMostTenRedirects) {
    const auto ten = logo::fetch_logo_raster(server_.url("/hop/10"), 384);
    ASSERT_TRUE(ten.ok()) << ten.error();
    EXPECT_EQ(server_.requests().size(), 11u);

    const std::string url = server_.url("/hop/11");
    const auto eleven = logo::fetch_logo_raster(url, 384);
    ASSERT_FALSE(eleven.ok());
    EXPECT_TRUE(eleven.error().starts_with(download_error(url, HttpFailure::TooManyRedirects)))
        << eleven.error();
    // The first request and ten redirects followed; the eleventh is not.
    EXPECT_EQ(server_.requests().size(), 22u);
}

TEST_F(LogoDownloadTest, RefusesSchemesOtherThanHttp) {
    const std::string redirect = server_.url("/to-file");
    const std::string ftp = "ftp://127.0.0.1:" + std::to_string(server_.port()) + "/logo.png";
    for (const std::string& url : {std::string("file:///etc/hostname"), redirect, ftp}) {
        const auto block = logo::fetch_logo_raster(url, 384);
        ASSERT_FALSE(block.ok()) << url;
        EXPECT_TRUE(block.error().starts_with(download_error(url, HttpFailure::UnsupportedScheme)))
            << block.error();
    }
}

TEST_F(LogoDownloadTest, UnreachablePortFailsAtTheDownload) {
    const std::string url =
        "http://127.0.0.1:" + std::to_string(zp_test::unused_loopback_port()) + "/logo.png";
    const auto block = logo::fetch_logo_raster(url, 384);
    ASSERT_FALSE(block.ok());
    EXPECT_TRUE(block.error().starts_with(download_error(url, HttpFailure::CouldNotConnect)))
        << block.error();
}

TEST_F(LogoDownloadTest, UnacceptableUrlsFailAtTheDownload) {
    // None of these can reach a name resolver or the network. Those without a
    // scheme name the test server: a guessed scheme would reach it.
    const std::string host_port = "127.0.0.1:" + std::to_string(server_.port());
    for (const std::string& url :
         {std::string(""), std::string("http://[::1/x"), std::string("http://127.0.0.1:99999/x"),
          std::string("http://127.0.0.1/a\0b", 20), host_port + "/logo.png",
          "localhost:" + std::to_string(server_.port()) + "/logo.png", "//" + host_port + "/logo.png",
          std::string("/logo.png"), std::string("logo.png")}) {
        const auto block = logo::fetch_logo_raster(url, 384);
        ASSERT_FALSE(block.ok()) << url;
        EXPECT_TRUE(block.error().starts_with("Error descargando logo desde '" + url + "': "))
            << block.error();
    }
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(LogoDownloadTest, SchemeIsMatchedAsTheUrlParserReadsIt) {
    // Upper case and surrounding blanks do not stop a well-formed http URL.
    const auto body =
        logo::download_logo(" HTTP://127.0.0.1:" + std::to_string(server_.port()) + "/logo.png\n", 5s);
    ASSERT_TRUE(body.ok()) << body.error();
    EXPECT_EQ(as_text(*body), logo_png());
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].target, "/logo.png");
}

TEST_F(LogoDownloadTest, BodyUpToTheLimitArrivesAndOneByteMoreFails) {
    const std::string exact = server_.url("/logo.png");
    const auto whole = logo::download_logo(exact, 5s, logo_png().size());
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_EQ(as_text(*whole), logo_png());

    const auto cut = logo::download_logo(exact, 5s, logo_png().size() - 1);
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error(), "Error leyendo bytes del logo: response body longer than " +
                               std::to_string(logo_png().size() - 1) + " bytes");
}

// A PNG whose body never ends: the signature, then zeros up to ceiling bytes.
HttpTestServer::Handler endless_png(std::uint64_t ceiling) {
    return [ceiling](const HttpRequest&) {
        return HttpResponse::endless(std::string("\x89PNG\r\n\x1a\n", 8), "image/png", ceiling);
    };
}

TEST(LogoDownloadLimit, EndlessBodyIsCutOffAtTheLimit) {
    const HttpTestServer endless(endless_png(std::uint64_t{8} << 20));
    const auto body = logo::download_logo(endless.url("/logo.png"), 20s, 1u << 20);
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.error(), "Error leyendo bytes del logo: response body longer than 1048576 bytes");
}

// The logo's own limit is the decoder's: no longer body could ever decode. The
// server stops after twice the limit, so that a client without the limit ends too.
TEST(LogoDownloadLimit, EndlessLogoFailsAtTheDecoderLimitWithoutRunningAwayWithMemory) {
    static_assert(logo::kMaxBodyBytes <= logo::kMaxDecodeAllocation);
    const HttpTestServer endless(endless_png(2 * std::uint64_t{logo::kMaxBodyBytes}));
    const std::uint64_t peak_before = zp_test::peak_resident_bytes();

    const auto block = logo::fetch_logo_raster(endless.url("/logo.png"), 384);

    ASSERT_FALSE(block.ok());
    EXPECT_EQ(block.error(), "Error leyendo bytes del logo: response body longer than " +
                                 std::to_string(logo::kMaxBodyBytes) + " bytes");
    // The body never holds more than the limit; while it grows, the old and the
    // new buffer live together once, so the peak stays below twice the limit.
    const std::uint64_t grown = zp_test::peak_resident_bytes() - peak_before;
    EXPECT_LT(grown, 2 * std::uint64_t{logo::kMaxBodyBytes}) << grown << " bytes";
}

TEST_F(LogoDownloadTest, TimeOutBoundsTheWaitForAnAnswer) {
    HttpTestServer silent([](const HttpRequest&) { return HttpResponse::no_answer(); });
    const std::string url = silent.url("/logo.png");
    const auto start = Clock::now();
    const auto body = logo::download_logo(url, 300ms);
    const auto elapsed = Clock::now() - start;
    ASSERT_FALSE(body.ok());
    EXPECT_TRUE(body.error().starts_with(download_error(url, HttpFailure::TimedOut))) << body.error();
    EXPECT_GE(elapsed, 290ms);
    EXPECT_LT(elapsed, 60s);
}

TEST_F(LogoDownloadTest, TimeOutBoundsTheBodyToo) {
    // Headers and half of the body arrive, then nothing more.
    HttpTestServer stalling([](const HttpRequest&) {
        HttpResponse response = HttpResponse::ok(logo_png().substr(0, 100), "image/png");
        response.headers.emplace_back("Content-Length", "200");
        response.keep_open = true;
        return response;
    });
    // Long enough for the headers to arrive on a busy machine, so that it is
    // the body that times out.
    const auto start = Clock::now();
    const auto body = logo::download_logo(stalling.url("/logo.png"), 3s);
    const auto elapsed = Clock::now() - start;
    ASSERT_FALSE(body.ok());
    EXPECT_TRUE(body.error().starts_with(std::string("Error leyendo bytes del logo: ") +
                                         platform::http_failure_text(HttpFailure::TimedOut)))
        << body.error();
    EXPECT_GE(elapsed, 2900ms);
    EXPECT_LT(elapsed, 60s);
}

TEST_F(LogoDownloadTest, BodyCutShortFailsWhileReading) {
    HttpTestServer cutting([](const HttpRequest&) {
        HttpResponse response = HttpResponse::ok("0123456789", "image/png");
        response.headers.emplace_back("Content-Length", "1000");
        return response;
    });
    const auto block = logo::fetch_logo_raster(cutting.url("/logo.png"), 384);
    ASSERT_FALSE(block.ok());
    EXPECT_TRUE(block.error().starts_with(std::string("Error leyendo bytes del logo: ") +
                                          platform::http_failure_text(HttpFailure::BodyCutShort)))
        << block.error();
}

TEST_F(LogoDownloadTest, DownloadReturnsTheBodyAsSent) {
    const auto body = logo::download_logo(server_.url("/logo%20name.png"), 5s);
    ASSERT_TRUE(body.ok()) << body.error();
    EXPECT_EQ(as_text(*body), logo_png());
}

}  // namespace
}  // namespace printing
