/*
 * Holds the splash page as one string and serves it for every request of the splash scheme with
 * status 200 and an HTML content type. The string is two raw literals joined around an included
 * fragment that completes the image's data URL. Neither the application handle nor the request is
 * read.
 */
#include "shell/splash_page.h"

namespace shell {

// Adjacent literals concatenate at compile time, so the include must expand to string literals
// only; the second literal reopens with the src attribute's closing quote. The view points into
// static storage and stays valid for the whole program.
const std::string_view SPLASH_PAGE_HTML =
    R"html(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<style>
  * { margin: 0; padding: 0; box-sizing: border-box; }
  html, body {
    width: 100%;
    height: 100%;
    background: #000000;
    display: flex;
    align-items: center;
    justify-content: center;
    font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif;
    color: #ffffff;
    overflow: hidden;
    -webkit-user-select: none;
    user-select: none;
  }
  .wrap { text-align: center; animation: fadein 0.5s ease; }
  @keyframes fadein {
    from { opacity: 0; transform: translateY(12px); }
    to { opacity: 1; transform: translateY(0); }
  }
  .icon {
    width: 100px;
    height: 100px;
    border-radius: 22px;
    margin: 0 auto 22px;
    overflow: hidden;
    box-shadow: 0 12px 40px rgba(255,255,255,0.08);
  }
  .icon img { width: 100%; height: 100%; display: block; }
  h1 { font-size: 26px; font-weight: 700; letter-spacing: -0.5px; color: #ffffff; }
  p { font-size: 13px; color: rgba(255,255,255,0.35); margin-top: 8px; }
  .dots { display: flex; gap: 6px; justify-content: center; margin-top: 32px; }
  .dot {
    width: 6px;
    height: 6px;
    border-radius: 50%;
    background: #ffffff;
    opacity: 0.2;
    animation: pulse 1.4s ease-in-out infinite;
  }
  .dot:nth-child(2) { animation-delay: 0.22s; }
  .dot:nth-child(3) { animation-delay: 0.44s; }
  @keyframes pulse {
    0%, 100% { opacity: 0.15; transform: scale(0.8); }
    50% { opacity: 0.8; transform: scale(1.2); }
  }
</style>
</head>
<body>
<div class="wrap">
  <div class="icon"><img src="data:image/png;base64,)html"
#include "shell/splash_icon_base64.inc"
    R"html(" alt="Zelpo"></div>
  <h1>Zelpo Parvel</h1>
  <p>Iniciando...</p>
  <div class="dots"><div class="dot"></div><div class="dot"></div><div class="dot"></div></div>
</div>
</body>
</html>
)html";

void serve_splash_page(const brelt::AppHandle&, const brelt::channel::HttpRequest&,
                       brelt::channel::HttpResponder responder) {
    brelt::channel::HttpResponse response;
    // The status is always 200; no step here can fail.
    response.status = 200;
    response.headers.append("Content-Type", "text/html; charset=utf-8");
    // The page bytes are copied into the body as UTF-8, which matches both the header's charset
    // and the page's meta tag.
    response.body.assign(SPLASH_PAGE_HTML.begin(), SPLASH_PAGE_HTML.end());
    responder.respond(std::move(response));
}

}  // namespace shell
