// The backend of executables that link brelt_default_headless (unit tests).
// Builder::run lives with make_default_backend so that the framework library
// itself needs no backend.
#include "brelt/app.h"
#include "brelt/backend/headless/headless_backend.h"

namespace brelt {

std::unique_ptr<Backend> make_default_backend() {
    return std::make_unique<headless::HeadlessBackend>();
}

core::Result<void> Builder::run(AppContext context) && {
    return std::move(*this).run_on(make_default_backend(), std::move(context));
}

}  // namespace brelt
