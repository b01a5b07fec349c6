/*
 * Builds the JavaScript that the channel injects at document start, and the script that records
 * one event listener in the page. page_scripts returns the pieces in run order. Later pieces use
 * members that earlier ones put on __BRELT_INTERNALS__, which the second piece creates. Host
 * values enter the text through js_string or as decimal numbers. The frame test, the port
 * expression and a listener's target JSON are spliced in as written.
 */
#include "brelt/channel/page_scripts.h"

#include <nlohmann/json.hpp>

namespace brelt::channel {
namespace {

std::string js_string(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Keeps a module script's const and function declarations local to one immediately called
// function.
std::string module_script(std::string_view script) {
    std::string wrapped = "(function () { ";
    wrapped += script;
    wrapped += " })();";
    return wrapped;
}

// The global `ipc`, in the documents that pass the test. The port function
// is taken in every frame, first of all, so that what the web view puts there
// for the channel is gone before any script of the page runs.
std::string ipc_global_script(std::string_view post_message_function, std::string_view test) {
    std::string poster(post_message_function);
    // An empty expression would leave `const post = ();`, which is a syntax error. Using null
    // keeps the script valid and makes ipc.postMessage throw instead.
    if (poster.empty()) poster = "null";
    // post is evaluated before the test, so the port function is taken in every frame. `ipc` is
    // defined only where the test holds; defineProperty's defaults make it non-writable and
    // non-configurable, and its object is frozen.
    return "(function () {\n  const post = (" + poster + ");\n  if (" + std::string(test) +
           ") {\n"
           "    Object.defineProperty(window, 'ipc', {\n"
           "      value: Object.freeze({\n"
           "        postMessage: (message) => {\n"
           "          if (typeof post !== 'function') throw new Error('no message port in this web view');\n"
           "          post(message);\n"
           "        },\n"
           "      }),\n"
           "    });\n"
           "  }\n"
           "})();\n";
}

// The internals object is created only when absent, so a second run keeps the first object and its
// members.
constexpr std::string_view kInternalsScript = R"js(Object.defineProperty(window, 'isBrelt', { value: true });
if (!('__BRELT_INTERNALS__' in window)) {
  Object.defineProperty(window, '__BRELT_INTERNALS__', { value: { plugins: {} } });
}
)js";

// The transport: the custom-scheme POST while it works in this document, the
// message port for good after its first failure.
constexpr std::string_view kTransportScript = R"js(
  let customProtocolIpcFailed = false;

  function isBinary(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value) || Array.isArray(value);
  }

  function toIpcValue(_key, value) {
    if (value instanceof Map) return Object.fromEntries(value.entries());
    if (value instanceof Uint8Array) return Array.from(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if (value !== null && typeof value === 'object' && '__BRELT_TO_IPC_KEY__' in value) {
      return value['__BRELT_TO_IPC_KEY__']();
    }
    return value;
  }

  function processIpcMessage(message) {
    if (isBinary(message)) return { contentType: 'application/octet-stream', data: message };
    return { contentType: 'application/json', data: JSON.stringify(message, toIpcValue) };
  }

  function readResponse(response, callback, error) {
    const callbackId = response.headers.get('Brelt-Response') === 'ok' ? callback : error;
    const contentType = (response.headers.get('Content-Type') || '').split(',')[0];
    let body;
    if (contentType === 'application/json') body = response.json();
    else if (contentType === 'text/plain') body = response.text();
    else body = response.arrayBuffer();
    return body.then((value) => [callbackId, value]);
  }

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message;
    if (!customProtocolIpcFailed) {
      const { contentType, data } = processIpcMessage(payload);
      let headers;
      if (options && options.headers) {
        // The caller's headers first; ours replace any of the same name.
        headers = new Headers(options.headers);
        headers.set('Content-Type', contentType);
        headers.set('Brelt-Callback', String(callback));
        headers.set('Brelt-Error', String(error));
        headers.set('Brelt-Invoke-Key', __BRELT_INVOKE_KEY__);
      } else {
        // The common case, without the cost of a Headers object.
        headers = {
          'Content-Type': contentType,
          'Brelt-Callback': String(callback),
          'Brelt-Error': String(error),
          'Brelt-Invoke-Key': __BRELT_INVOKE_KEY__,
        };
      }
      fetch(window.__BRELT_INTERNALS__.convertFileSrc(cmd, 'ipc'), { method: 'POST', body: data, headers })
        .then((response) => readResponse(response, callback, error))
        .then(
          ([callbackId, value]) => {
            window.__BRELT_INTERNALS__.runCallback(callbackId, value);
          },
          (failure) => {
            console.warn('IPC custom protocol failed, Brelt will now use the postMessage interface instead', failure);
            customProtocolIpcFailed = true;
            sendIpcMessage(message);
          });
    } else {
      const { data } = processIpcMessage({
        cmd,
        callback,
        error,
        options: { ...options, customProtocolIpcBlocked: customProtocolIpcFailed },
        payload,
        __BRELT_INVOKE_KEY__,
      });
      window.ipc.postMessage(data);
    }
  }

  Object.defineProperty(window.__BRELT_INTERNALS__, 'postMessage', { value: sendIpcMessage });
)js";

// Runs first in the pattern block. deepFreeze freezes nested objects and functions before their
// parent. The `ipc` member looks up internals.postMessage at each call; the transport piece
// defines that member earlier.
constexpr std::string_view kPatternScript = R"js(
  const internals = window.__BRELT_INTERNALS__;

  function deepFreeze(object) {
    for (const name of Reflect.ownKeys(object)) {
      const value = object[name];
      if ((value !== null && typeof value === 'object') || typeof value === 'function') deepFreeze(value);
    }
    return Object.freeze(object);
  }

  Object.defineProperty(internals, '__BRELT_PATTERN__', { value: deepFreeze({ pattern: 'brownfield' }) });
  Object.defineProperty(internals, 'ipc', {
    value: Object.freeze(function ipc(message) {
      window.__BRELT_INTERNALS__.postMessage(message);
    }),
  });
)js";

// Callback ids are random 32-bit values drawn 64 at a time, and an id is redrawn while it is
// already in the map. invoke registers a success callback and an error callback, each run once and
// each removing the other, so a settled call leaves neither behind. Without internals.ipc, sends
// are queued and one 50 ms interval runs them all once it appears.
constexpr std::string_view kCoreScriptBody = R"js(
  const callbacks = new Map();

  // Random ids, drawn from the cryptographic source in batches: one call of
  // getRandomValues serves many invokes.
  const idPool = new Uint32Array(64);
  let idPoolNext = idPool.length;

  function newCallbackId() {
    let id;
    do {
      if (idPoolNext === idPool.length) {
        window.crypto.getRandomValues(idPool);
        idPoolNext = 0;
      }
      id = idPool[idPoolNext++];
    } while (callbacks.has(id));
    return id;
  }

  Object.defineProperty(window.__BRELT_INTERNALS__, 'convertFileSrc', {
    value: function convertFileSrc(filePath, protocol = 'asset') {
      return addressOf(protocol, encodeURIComponent(filePath));
    },
  });

  Object.defineProperty(window.__BRELT_INTERNALS__, 'transformCallback', {
    value: function transformCallback(callback, once = false) {
      const id = newCallbackId();
      callbacks.set(id, (data) => {
        if (once) callbacks.delete(id);
        return callback && callback(data);
      });
      return id;
    },
  });

  Object.defineProperty(window.__BRELT_INTERNALS__, 'unregisterCallback', {
    value: function unregisterCallback(id) {
      callbacks.delete(id);
    },
  });

  Object.defineProperty(window.__BRELT_INTERNALS__, 'runCallback', {
    value: function runCallback(id, data) {
      const callback = callbacks.get(id);
      if (callback) callback(data);
      else console.warn('[brelt] no callback with id ' + id);
    },
  });

  Object.defineProperty(window.__BRELT_INTERNALS__, 'callbacks', { value: callbacks });

  const pending = [];
  let polling = false;

  function whenIpcExists(send) {
    pending.push(send);
    if (polling) return;
    polling = true;
    const timer = setInterval(() => {
      if (!window.__BRELT_INTERNALS__.ipc) return;
      clearInterval(timer);
      for (const queued of pending.splice(0)) queued();
    }, 50);
  }

  Object.defineProperty(window.__BRELT_INTERNALS__, 'invoke', {
    value: function invoke(cmd, payload = {}, options) {
      const internals = window.__BRELT_INTERNALS__;
      return new Promise((resolve, reject) => {
        const callback = internals.transformCallback((result) => {
          resolve(result);
          internals.unregisterCallback(error);
        }, true);
        const error = internals.transformCallback((failure) => {
          reject(failure);
          internals.unregisterCallback(callback);
        }, true);
        const message = { cmd, callback, error, payload, options };
        const send = () => window.__BRELT_INTERNALS__.ipc(message);
        if (internals.ipc) send();
        else whenIpcExists(send);
      });
    },
  });
)js";

constexpr std::string_view kNativeAddress =
    "\n  const addressOf = (scheme, path) => scheme + '://localhost/' + path;\n";
constexpr std::string_view kHttpHostAddress =
    "\n  const addressOf = (scheme, path) => 'http://' + scheme + '.localhost/' + path;\n";

// Runs the listeners named by ids for eventData.event, looking them up in the store that
// listener_registration_script fills. Unknown ids are skipped. The same eventData object is given
// each listener's id before that listener's handler runs.
constexpr std::string_view kEventDispatchScript = R"js(
  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    value: function (eventData, ids) {
      const store = window['__internal_unstable_listeners_object_id__'] || {};
      const listeners = store[eventData.event] || {};
      for (const id of ids) {
        const listener = listeners[id];
        if (!listener) continue;
        eventData.id = id;
        window.__BRELT_INTERNALS__.runCallback(listener.handlerId, eventData);
      }
    },
  });
)js";

// Only a primary-button single or double press counts, and only the clicked element's own
// attribute, with any value but 'false'. The event is stopped so the page's handlers miss it. A
// double click sends start_dragging on its first press and the maximize toggle on its second.
constexpr std::string_view kDragRegionScript = R"js(
  document.addEventListener('mousedown', (event) => {
    const target = event.target;
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    if (!target || typeof target.getAttribute !== 'function') return;
    const region = target.getAttribute('data-brelt-drag-region');
    if (region === null || region === 'false') return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging';
    window.__BRELT_INTERNALS__.invoke('plugin:window|' + command);
  });
)js";

// Drops the listener's page callback and its store entry. A missing store, event or id makes this
// a no-op.
constexpr std::string_view kEventInternalsScript = R"js(
  Object.defineProperty(window, '__BRELT_EVENT_PLUGIN_INTERNALS__', {
    value: {
      unregisterListener: function (event, eventId) {
        const store = window['__internal_unstable_listeners_object_id__'];
        const listeners = store && store[event];
        const listener = listeners && listeners[eventId];
        if (!listener) return;
        window.__BRELT_INTERNALS__.unregisterCallback(listener.handlerId);
        delete listeners[eventId];
      },
    },
  });
)js";

constexpr std::string_view kPathScript = R"js(
  window.__BRELT_INTERNALS__.plugins.path = { sep: '\\', delimiter: ';' };
)js";

// The labels go through js_string, so a quote in a label cannot end the literal.
std::string metadata_script(const WebviewRef& webview) {
    return "Object.defineProperty(window.__BRELT_INTERNALS__, 'metadata', {\n"
           "  value: { currentWindow: { label: " +
           js_string(webview.window_label) +
           " }, currentWebview: { label: " + js_string(webview.webview_label) + " } },\n});\n";
}

// The invoke key is a const of the transport's function scope and never a window property. Each
// call is POSTed to convertFileSrc(cmd, 'ipc') with the ids and the key as headers; a
// Brelt-Response of 'ok' picks the callback id, anything else the error id. A rejected fetch or
// body read switches this document to window.ipc.postMessage for good, resending the same message
// with customProtocolIpcBlocked true. convertFileSrc and runCallback are looked up at send time,
// so the later pattern block may define them.
std::string transport_script(std::string_view invoke_key) {
    std::string script = "(function () {\n  const __BRELT_INVOKE_KEY__ = ";
    script += js_string(invoke_key);
    script += ";\n";
    script += kTransportScript;
    script += "})();\n";
    return script;
}

// The three parts share one function scope, so their top-level names, such as internals, addressOf
// and callbacks, must not collide.
std::string pattern_block(SchemeForm form) {
    std::string script = "(function () {";
    script += kPatternScript;
    script += core_members_script(form);
    script += kEventDispatchScript;
    script += "})();\n";
    return script;
}

// The script, run only in a document that passes the test. The test is
// evaluated before any script of the document has run, so the document
// cannot have changed what it reads.
std::string only_where(std::string_view test, std::string script) {
    // The line break before the closing brace keeps a trailing line comment in the script from
    // hiding that brace.
    std::string guarded = "if (";
    guarded += test;
    guarded += ") {\n";
    guarded += script;
    guarded += "\n}\n";
    return guarded;
}

}  // namespace

std::string core_members_script(SchemeForm form) {
    // The body's convertFileSrc calls addressOf by name, so addressOf must come first.
    std::string script(form == SchemeForm::Native ? kNativeAddress : kHttpHostAddress);
    script += kCoreScriptBody;
    return script;
}

std::vector<std::string> page_scripts(const PageScriptSettings& settings, const WebviewRef& webview) {
    std::vector<std::string> scripts;
    // Room for the seven pieces below plus the ipc global that is inserted afterwards.
    scripts.reserve(8);
    scripts.emplace_back(kInternalsScript);
    scripts.push_back(transport_script(settings.invoke_key));
    scripts.push_back(metadata_script(webview));
    scripts.push_back(pattern_block(settings.scheme_form));
    scripts.push_back(module_script(kDragRegionScript));
    scripts.push_back(module_script(kEventInternalsScript));
    scripts.push_back(module_script(kPathScript));
    // Wrapping happens before the ipc global is added, because that piece must take the port
    // function in every frame and applies the test itself.
    for (std::string& script : scripts) script = only_where(settings.frame_test, std::move(script));
    scripts.insert(scripts.begin(), ipc_global_script(settings.post_message_function, settings.frame_test));
    return scripts;
}

std::string listener_registration_script(std::string_view event, std::uint32_t event_id,
                                         std::string_view target_json, std::uint32_t handler_id) {
    // The store is created on window on first use and is non-writable, so later runs reuse it. An
    // entry with the same event and id is replaced. target_json is spliced in as written, so it
    // must already be a JSON text.
    std::string script =
        "(function () {\n"
        "  const name = '__internal_unstable_listeners_object_id__';\n"
        "  if (!window[name]) Object.defineProperty(window, name, { value: {} });\n"
        "  const store = window[name];\n"
        "  const event = ";
    script += js_string(event);
    script += ";\n  if (!store[event]) store[event] = {};\n  store[event][";
    script += std::to_string(event_id);
    script += "] = { target: ";
    script += target_json;
    script += ", handlerId: ";
    script += std::to_string(handler_id);
    script += " };\n})();\n";
    return script;
}

}  // namespace brelt::channel
