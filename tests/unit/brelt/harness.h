#pragma once
// Small helpers shared by the framework's tests: a context, a started
// headless application and a window built inside set-up.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brelt/app.h"
#include "brelt/backend/headless/test_app.h"

namespace brelt::testing {

inline AppContext make_context(std::vector<WindowEntry> windows = {}) {
    AppContext context;
    context.config.identifier = "com.example.framework-test";
    context.config.app.windows = std::move(windows);
    return context;
}

inline WindowEntry app_entry(std::string label, bool create = false) {
    WindowEntry entry;
    entry.label = std::move(label);
    entry.create = create;
    entry.url = PageUrl::app("index.html");
    return entry;
}

// Starts builder on the headless backend; a failed start fails the test.
inline std::unique_ptr<headless::TestApp> start(Builder builder, AppContext context = make_context(),
                                                headless::HeadlessOptions options = {}) {
    auto started = headless::TestApp::start(std::move(builder), std::move(context), std::move(options));
    EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
    if (!started.ok()) return nullptr;
    return std::move(started).value();
}

// Starts an application whose set-up hook builds one window per label, with
// the application's invoke handler when one is given.
inline std::unique_ptr<headless::TestApp> start_with_windows(const std::vector<std::string>& labels,
                                                             InvokeHandler invoke = {}) {
    Builder builder;
    if (invoke) builder.invoke_handler(std::move(invoke));
    builder.setup([labels](const AppHandle& app) -> core::Result<void> {
        for (const std::string& label : labels) {
            ZP_TRY(WebviewWindowBuilder(app, label, PageUrl::app("index.html")).build());
        }
        return core::success();
    });
    auto test = start(std::move(builder));
    if (test && test->setup_error()) ADD_FAILURE() << *test->setup_error();
    return test;
}

}  // namespace brelt::testing
