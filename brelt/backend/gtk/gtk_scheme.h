#pragma once
// Custom-scheme requests of WebKitGTK as HTTP-shaped requests, and answers.

#include <webkit2/webkit2.h>

#include "brelt/channel/http.h"

namespace brelt::gtk {

// Method (upper case, GET when WebKit gives none), full address, headers in
// order, and the whole body.
channel::HttpRequest read_scheme_request(WebKitURISchemeRequest* request);

// An answer sink that finishes request with the response. It holds a reference
// to the request until it is called or dropped; the reference is released on
// the loop thread whichever thread drops it.
channel::HttpResponder scheme_responder(WebKitURISchemeRequest* request);

}  // namespace brelt::gtk
