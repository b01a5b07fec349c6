#pragma once
// The basic URL parser of the URL Standard, with and without state override.

#include <optional>
#include <string_view>

#include "brelt/url/url.h"
#include "brelt/url/url_record.h"
#include "core/result.h"

namespace brelt::url {

// The states a setter may start the parser in.
enum class StateOverride { SchemeStart, Host, Hostname, Port, PathStart, Query, Fragment };

enum class Outcome {
    Done,     // the input was taken
    Refused,  // the parser stopped early and left the URL as it was
    Failure,  // the input is not valid here
};

class UrlParser {
public:
    static core::Result<Url> parse(std::string_view input, const Url* base);

    // Runs the parser on `record` from the given state, as the URL API setters do.
    static Outcome parse_with_override(std::string_view input, UrlRecord& record, StateOverride state);

    static UrlRecord to_record(const Url& url);
    // Whether the record's serialisation fits the 32-bit offsets of Url.
    static bool fits(const UrlRecord& record);
    static Url from_record(const UrlRecord& record);
};

}  // namespace brelt::url
