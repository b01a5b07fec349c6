#pragma once
// A headless application with the framework's command modules, and a way to
// hand one call to a module and see how it was answered.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "brelt/app.h"
#include "brelt/backend/headless/test_app.h"
#include "brelt/channel/command.h"
#include "brelt/event_listeners.h"
#include "brelt/framework_modules.h"

namespace modules_test {

// What a module made of one call.
struct Outcome {
    bool handled = false;
    std::optional<brelt::channel::InvokeResponse> answer;

    // The success value (null JSON plus a test failure when the call was not
    // resolved with JSON).
    nlohmann::json value() const;
    // The rejection text (empty plus a test failure when it was not rejected).
    std::string rejection() const;
};

inline brelt::AppContext make_context() {
    brelt::AppContext context;
    context.config.identifier = "com.example.modules-test";
    return context;
}

// A window entry that the set-up hook builds (create == false keeps the
// framework from building it on its own).
inline brelt::WindowEntry window_entry(std::string label) {
    brelt::WindowEntry entry;
    entry.label = std::move(label);
    entry.create = false;
    entry.url = brelt::PageUrl::app("index.html");
    return entry;
}

// Starts an application whose set-up hook builds the windows from entries, in
// order; a failed start or set-up fails the test.
std::unique_ptr<brelt::headless::TestApp> start_with_windows(std::vector<brelt::WindowEntry> entries,
                                                             brelt::AppContext context = make_context());

class ModulesHarness {
public:
    explicit ModulesHarness(const brelt::AppHandle& app)
        : app_(app),
          listeners_(std::make_shared<brelt::EventListeners>()),
          modules_(brelt::framework_modules(listeners_)) {}

    // Hands command of module the payload as a call of the web view.
    Outcome call(std::string_view module, std::string_view command,
                 brelt::channel::InvokeBody body = nlohmann::json::object(),
                 const brelt::channel::WebviewRef& webview = {"main", "main"}) const;

    brelt::EventListeners& listeners() { return *listeners_; }
    const brelt::channel::ModuleRegistry& modules() const { return modules_; }

private:
    brelt::AppHandle app_;
    std::shared_ptr<brelt::EventListeners> listeners_;
    brelt::channel::ModuleRegistry modules_;
};

}  // namespace modules_test
