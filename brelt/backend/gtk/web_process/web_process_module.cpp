// The web process's half of the message port, loaded by WebKit into every web
// process of the client. WebKitGTK's own message handlers do not say which
// frame posted, so the port goes through here instead: each frame's port
// function knows its frame and document, and reads the document's origin in a
// script world of its own, where nothing the page defines is seen. Answers
// come back as scripts for one frame and document, and run only while that
// frame still shows that document.
#include <webkit2/webkit-web-extension.h>

#include <map>
#include <memory>
#include <string>

#include "brelt/backend/gtk/web_process/port_protocol.h"

namespace brelt::gtk::web_process {
namespace {

template <typename T>
struct Unref {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref<T>>;

std::string text_of(JSCValue* value) {
    gchar* raw = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    if (raw == nullptr) return {};
    // A lone surrogate comes out of the engine as bytes that are not UTF-8.
    gchar* valid = g_utf8_make_valid(raw, -1);
    g_free(raw);
    std::string text(valid);
    g_free(valid);
    return text;
}

class PortModule {
public:
    explicit PortModule(WebKitWebExtension* extension) : origin_world_(webkit_script_world_new()) {
        g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                         G_CALLBACK(on_window_object_cleared), this);
        g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), this);
    }
    ~PortModule() { g_object_unref(origin_world_); }
    PortModule(const PortModule&) = delete;
    PortModule& operator=(const PortModule&) = delete;

private:
    struct Frame {
        WebKitFrame* frame = nullptr;  // cleared by the frame's weak reference
        guint64 document = 0;
    };
    // What one document's port function knows.
    struct Poster {
        PortModule* module;
        GWeakRef page;
        guint64 frame;
        guint64 document;
    };

    static void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer self) {
        g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), self);
    }

    // A new document (or the first script use of a frame): a port function
    // of its own, numbered so that answers for the one before it are dropped.
    static void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                                         gpointer self) {
        auto* module = static_cast<PortModule*>(self);
        const guint64 id = webkit_frame_get_id(frame);
        auto [entry, added] = module->frames_.try_emplace(id);
        if (added) {
            entry->second.frame = frame;
            g_object_weak_ref(G_OBJECT(frame), on_frame_gone, self);
        }
        entry->second.document = ++module->documents_;

        auto* poster = new Poster{module, {}, id, entry->second.document};
        g_weak_ref_init(&poster->page, page);
        const Owned<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
        const Owned<JSCValue> function(jsc_value_new_function(context.get(), kPortProperty, G_CALLBACK(post),
                                                              poster, free_poster, G_TYPE_NONE, 1,
                                                              JSC_TYPE_VALUE));
        const Owned<JSCValue> global(jsc_context_get_global_object(context.get()));
        jsc_value_object_define_property_data(global.get(), kPortProperty, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                              function.get());
    }

    static void on_frame_gone(gpointer self, GObject* frame) {
        auto& frames = static_cast<PortModule*>(self)->frames_;
        std::erase_if(frames, [frame](const auto& entry) { return G_OBJECT(entry.second.frame) == frame; });
    }

    static void free_poster(gpointer data) {
        auto* poster = static_cast<Poster*>(data);
        g_weak_ref_clear(&poster->page);
        delete poster;
    }

    // The page posts a text. A function kept from a document that is gone
    // posts nothing: the host would take it for the document shown now.
    static void post(JSCValue* value, gpointer data) {
        auto* poster = static_cast<Poster*>(data);
        const Frame* frame = poster->module->current(poster->frame, poster->document);
        if (frame == nullptr) return;
        const Owned<WebKitWebPage> page(static_cast<WebKitWebPage*>(g_weak_ref_get(&poster->page)));
        if (!page) return;
        const std::string origin = poster->module->origin_of(frame->frame);
        const std::string text = text_of(value);
        GVariant* parameters =
            g_variant_new(kPortMessageType, poster->frame, poster->document, origin.c_str(), text.c_str());
        webkit_web_page_send_message_to_view(page.get(), webkit_user_message_new(kPortMessage, parameters),
                                             nullptr, nullptr, nullptr);
    }

    static gboolean on_user_message(WebKitWebPage*, WebKitUserMessage* message, gpointer self) {
        if (g_strcmp0(webkit_user_message_get_name(message), kEvalMessage) != 0) return FALSE;
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kEvalMessageType)))
            return TRUE;
        guint64 frame_id = 0;
        guint64 document = 0;
        const gchar* script = nullptr;  // points into parameters
        g_variant_get(parameters, "(tt&s)", &frame_id, &document, &script);
        if (const Frame* frame = static_cast<PortModule*>(self)->current(frame_id, document)) {
            const Owned<JSCContext> context(webkit_frame_get_js_context(frame->frame));
            const Owned<JSCValue> result(jsc_context_evaluate(context.get(), script, -1));
            jsc_context_clear_exception(context.get());
        }
        return TRUE;
    }

    // The frame, while it still shows the document numbered document.
    const Frame* current(guint64 frame, guint64 document) const {
        const auto found = frames_.find(frame);
        if (found == frames_.end() || found->second.document != document) return nullptr;
        return &found->second;
    }

    // The origin of the frame's document as the document itself serialises
    // it (about:blank and srcdoc documents take their maker's), read where
    // the page's own definitions cannot reach.
    std::string origin_of(WebKitFrame* frame) const {
        const Owned<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, origin_world_));
        const Owned<JSCValue> origin(jsc_context_evaluate(context.get(), "self.origin", -1));
        return origin && jsc_value_is_string(origin.get()) ? text_of(origin.get()) : std::string("null");
    }

    WebKitScriptWorld* origin_world_;
    std::map<guint64, Frame> frames_;  // by frame id
    guint64 documents_ = 0;            // numbers handed out to documents so far
};

}  // namespace
}  // namespace brelt::gtk::web_process

// The module's entry point. The module lives as long as its web process.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    using brelt::gtk::web_process::PortModule;
    g_object_set_data_full(G_OBJECT(extension), "brelt-port-module", new PortModule(extension),
                           [](gpointer module) { delete static_cast<PortModule*>(module); });
}
