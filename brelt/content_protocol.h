#pragma once
// The framework's content scheme: serves the application's packaged assets.

#include <string>
#include <string_view>

#include "brelt/app_config.h"
#include "brelt/channel/http.h"

namespace brelt {

// The asset path a request address names: its path without the leading "/",
// percent-decoded, without query or fragment; "index.html" for the root.
std::string content_path(std::string_view uri);

// The media type served for an asset path, by its extension.
std::string content_type_for(std::string_view path);

// 200 with the asset, its media type, the configuration's content-security
// policy and extra headers; 404 when the table has no such asset.
channel::HttpResponse serve_content(const AppContext& context, const channel::HttpRequest& request);

}  // namespace brelt
