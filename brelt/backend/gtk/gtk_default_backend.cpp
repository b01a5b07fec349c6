// The backend of the client: WebKitGTK. Builder::run lives with
// make_default_backend so that the framework library itself needs no backend.
#include "brelt/app.h"
#include "brelt/backend/gtk/gtk_backend.h"

namespace brelt {

std::unique_ptr<Backend> make_default_backend() {
    return std::make_unique<gtk::GtkBackend>();
}

core::Result<void> Builder::run(AppContext context) && {
    return std::move(*this).run_on(make_default_backend(), std::move(context));
}

}  // namespace brelt
