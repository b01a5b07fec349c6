// The URL parser and the URL API's setters. The first line is parsed against
// the second as its base (an empty second line: no base); each further line
// runs one setter on the result, chosen by its first character (H href,
// P protocol, U username, W password, O host, N hostname, T port, A pathname,
// S search, F hash) with the rest of the line as the value. After the parse and
// after every setter the URL serialises to a text that parses back to itself
// and that its getters give again.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brelt/url/url.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

namespace {

using brelt::url::Url;

// The serialisation put together from the getters, as the URL Standard's
// serialiser puts it together from the components.
std::string from_getters(const Url& url) {
    std::string href = url.protocol();
    if (url.host()) {
        href += "//";
        const std::string_view username = url.username();
        const std::string_view password = url.password();
        if (!username.empty() || !password.empty()) {
            href += username;
            if (!password.empty()) href += ":" + std::string(password);
            href += '@';
        }
        href += url.host_and_port();
    } else if (!url.has_opaque_path() && url.pathname().starts_with("//")) {
        href += "/.";
    }
    href += url.pathname();
    if (const auto query = url.query()) href += "?" + std::string(*query);
    if (const auto fragment = url.fragment()) href += "#" + std::string(*fragment);
    return href;
}

void check_url(const Url& url) {
    const auto reparsed = Url::parse(url.href());
    fuzz::require(reparsed.ok(), "a URL's serialisation parses");
    fuzz::require(reparsed->href() == url.href(), "a URL's serialisation parses to the same URL");
    fuzz::require(from_getters(url) == url.href(), "the getters put together give the serialisation");
    (void)url.origin();
    (void)url.debug_text();
}

struct Setter {
    char letter;
    bool (Url::*set)(std::string_view);
};

constexpr Setter kSetters[] = {
    {'H', &Url::set_href},   {'P', &Url::set_protocol}, {'U', &Url::set_username}, {'W', &Url::set_password},
    {'O', &Url::set_host},   {'N', &Url::set_hostname}, {'T', &Url::set_port},     {'A', &Url::set_pathname},
    {'S', &Url::set_search}, {'F', &Url::set_hash},
};

void run_setter(Url& url, char letter, std::string_view value) {
    for (const Setter& setter : kSetters) {
        if (setter.letter == letter) (void)(url.*setter.set)(value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> lines = fuzz::split_lines(fuzz::as_text(data, size));
    if (lines.empty()) return 0;
    std::optional<Url> base;
    if (lines.size() > 1 && !lines[1].empty()) {
        auto parsed_base = Url::parse(lines[1]);
        if (!parsed_base) return 0;
        base = std::move(parsed_base).value();
    }
    auto parsed = Url::parse(lines[0], base ? &*base : nullptr);
    if (!parsed) return 0;
    Url url = std::move(parsed).value();
    check_url(url);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        run_setter(url, lines[i].front(), lines[i].substr(1));
        check_url(url);
    }
    return 0;
}
