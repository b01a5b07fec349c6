/*
 * On Windows the headless backend reports the host scheme form.
 */
#include "brelt/backend/headless/headless_backend.h"

namespace brelt::headless {

channel::SchemeForm system_scheme_form() {
    return channel::SchemeForm::HttpHost;
}

}  // namespace brelt::headless
