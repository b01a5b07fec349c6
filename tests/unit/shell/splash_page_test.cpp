/*
 * Checks the splash page handler and the HTML it serves. The handler must answer within the call,
 * through the responder, with status 200, a single HTML Content-Type header and the same body for
 * any method, URL, header or body in the request. The page text must hold its heading, caption and
 * image alt text, block text selection, and contain no script, no title and no "http". The inlined
 * icon is a base64 PNG data URL, and its header is read to check its size and pixel format.
 */
#include "shell/splash_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/base64.h"

namespace {

// Calls the handler with a null app handle and a responder that captures the response. If the
// responder has not run by the time serve_splash_page returns, the EXPECT fails and a default
// response comes back, so the caller's checks fail as well.
brelt::channel::HttpResponse serve(brelt::channel::HttpRequest request) {
    brelt::channel::HttpResponse answer;
    bool answered = false;
    shell::serve_splash_page(brelt::AppHandle(nullptr), request,
                             brelt::channel::HttpResponder([&](brelt::channel::HttpResponse response) {
                                 answer = std::move(response);
                                 answered = true;
                             }));
    EXPECT_TRUE(answered) << "the page is answered within the call";
    return answer;
}

TEST(SplashPage, EveryRequestGetsTheSamePageWithOneHeader) {
    brelt::channel::HttpRequest index{"GET", "splash://index", {}, {}};
    brelt::channel::HttpRequest other{"POST", "splash://other/path?query=1", {}, {'b', 'o', 'd', 'y'}};
    other.headers.append("Content-Type", "text/plain");
    const brelt::channel::HttpResponse first = serve(index);
    const brelt::channel::HttpResponse second = serve(other);
    // Both responses get the same checks. ASSERT_EQ on the header count stops the test before
    // entries()[0] could be read from an empty list.
    for (const auto* response : {&first, &second}) {
        EXPECT_EQ(response->status, 200);
        ASSERT_EQ(response->headers.entries().size(), 1u);
        EXPECT_EQ(response->headers.entries()[0].first, "Content-Type");
        EXPECT_EQ(response->headers.entries()[0].second, "text/html; charset=utf-8");
    }
    EXPECT_EQ(first.body, second.body);
    // The body is compared with the constant itself, so the page must be served byte for byte as
    // declared.
    EXPECT_EQ(std::string(first.body.begin(), first.body.end()), shell::SPLASH_PAGE_HTML);
}

TEST(SplashPage, HasTheTextsAndNoScriptOrRemoteResource) {
    const std::string_view page = shell::SPLASH_PAGE_HTML;
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(page.find("<h1>Zelpo Parvel</h1>"), std::string_view::npos);
    EXPECT_NE(page.find("<p>Iniciando...</p>"), std::string_view::npos);
    EXPECT_NE(page.find("alt=\"Zelpo\""), std::string_view::npos);
    EXPECT_NE(page.find("user-select: none"), std::string_view::npos);
    EXPECT_NE(page.find("-webkit-user-select: none"), std::string_view::npos);
    EXPECT_EQ(page.find("<script"), std::string_view::npos);
    EXPECT_EQ(page.find("<title"), std::string_view::npos);
    EXPECT_EQ(page.find("http"), std::string_view::npos);
    std::size_t dots = 0;
    // Each search starts one past the last match, so every occurrence is counted once; the loop
    // ends when find returns npos.
    for (std::size_t at = page.find("class=\"dot\""); at != std::string_view::npos;
         at = page.find("class=\"dot\"", at + 1)) {
        ++dots;
    }
    EXPECT_EQ(dots, 3u);
}

TEST(SplashPage, IconIsA1024SquareRgbaPng) {
    const std::string_view page = shell::SPLASH_PAGE_HTML;
    constexpr std::string_view prefix = "data:image/png;base64,";
    const std::size_t start = page.find(prefix);
    ASSERT_NE(start, std::string_view::npos);
    // This is the quote that closes the attribute holding the data URL. If no quote followed, end
    // would be npos and the length would wrap to take the rest of the page.
    const std::size_t end = page.find('"', start);
    const std::vector<std::uint8_t> png =
        testing_support::base64_decode(page.substr(start + prefix.size(), end - start - prefix.size()));
    // More than 33 bytes keeps every index read below (up to 25) inside the buffer.
    ASSERT_GT(png.size(), 33u);
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
    // Reads four bytes as a big-endian 32-bit value, as PNG stores its integers; for example 00 00
    // 04 00 gives 1024.
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
               (std::uint32_t{png[at + 2]} << 8) | png[at + 3];
    };
    // After the 8-byte signature come the IHDR chunk's 4-byte length and 4-byte type, so width
    // starts at 16, height at 20, bit depth at 24 and colour type at 25.
    EXPECT_EQ(be32(16), 1024u);  // IHDR width
    EXPECT_EQ(be32(20), 1024u);  // IHDR height
    EXPECT_EQ(png[24], 8);       // bits per channel
    EXPECT_EQ(png[25], 6);       // colour type: RGBA
}

}  // namespace
