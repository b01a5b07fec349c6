// The dispatcher: matching names whole, answering each matched call exactly
// once, and the inline and storage commands.

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include <nlohmann/json.hpp>

#include "brelt/channel/command.h"
#include "platform/os_error.h"
#include "shell/commands/dispatcher.h"
#include "tests/support/temp_dir.h"

namespace {

using brelt::channel::CommandCall;
using brelt::channel::InvokeResponse;
using nlohmann::json;

// Records exit requests into the shared event list instead of exiting, and serves a backup path
// inside its own temporary folder unless path_error is set.
class FakeHost final : public shell::commands::CommandHost {
public:
    explicit FakeHost(std::vector<std::string>& events) : events_(events) {}
    void exit(int code) const override { events_.push_back("exit " + std::to_string(code)); }
    core::Result<std::filesystem::path> storage_backup_path() const override {
        // When path_error is set, every path request fails with that text, which the storage
        // commands pass on unchanged.
        if (path_error) return core::make_error(*path_error);
        // This subfolder is not created here, so a backup in a fresh fixture has to create it for
        // the round trip to succeed.
        return folder.path() / "com.zelpoparvel.app" / "webview_storage_backup.json";
    }

    testing_support::TempDir folder;
    std::optional<std::string> path_error;

private:
    // Refers to the fixture's events, so exits and answers land in one shared order.
    std::vector<std::string>& events_;
};

// One answer, written as "ok {json}" or "error {text}".
class DispatcherTest : public ::testing::Test {
protected:
    struct Outcome {
        bool matched = false;
        std::vector<std::string> answers;
    };

    // Builds a call whose responder logs each answer to both the shared events and this outcome.
    // Errors arrive as a JSON string and are unwrapped to plain text. matched is the dispatcher's
    // return value, kept apart from whether anything answered.
    Outcome dispatch(std::string cmd, brelt::channel::InvokeBody body = json::object()) {
        CommandCall call;
        call.cmd = std::move(cmd);
        call.body = std::move(body);
        Outcome outcome;
        call.responder = brelt::channel::InvokeResponder([&](InvokeResponse answer) {
            const bool ok = answer.kind == InvokeResponse::Kind::OkJson;
            const std::string text =
                ok ? "ok " + answer.json : "error " + json::parse(answer.json).get<std::string>();
            events.push_back(text);
            outcome.answers.push_back(text);
        });
        outcome.matched = shell::commands::dispatch_command(call, host);
        return outcome;
    }

    // The one answer of a matched call.
    std::string answer(std::string cmd, brelt::channel::InvokeBody body = json::object()) {
        // Requires a match and exactly one answer. Returns "<unanswered>" when nothing came, so
        // the caller's comparison fails with a readable value.
        const Outcome outcome = dispatch(std::move(cmd), std::move(body));
        EXPECT_TRUE(outcome.matched);
        EXPECT_EQ(outcome.answers.size(), 1u);
        return outcome.answers.empty() ? "<unanswered>" : outcome.answers.front();
    }

    std::vector<std::string> events;
    // Declared after events because members are initialized in order and host binds a reference to
    // events.
    FakeHost host{events};
};

TEST_F(DispatcherTest, PingAnswersPongWhateverThePayload) {
    EXPECT_EQ(answer("ping"), "ok \"pong\"");
    EXPECT_EQ(answer("ping", json()), "ok \"pong\"");
    EXPECT_EQ(answer("ping", json{{"unrelated", [] { return json::array({1}); }()}}), "ok \"pong\"");
    // The payload is never read: an object, null or a bytes body all give the same answer.
    EXPECT_EQ(answer("ping", std::vector<std::uint8_t>{1, 2, 3}), "ok \"pong\"");
}

// Near misses by case, spaces, prefix or suffix must all be unmatched, leaving no answer and no
// host event.
TEST_F(DispatcherTest, NamesMatchWholeAndExactly) {
    for (const char* name : {"Ping", "ping ", " ping", "pin", "pingg", "", "EXIT_APP", "plugin:app|version",
                             "backup_webview_storage2", "get_webview_storage_backu"}) {
        SCOPED_TRACE(name);
        const Outcome outcome = dispatch(name);
        EXPECT_FALSE(outcome.matched);
        EXPECT_TRUE(outcome.answers.empty());
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(DispatcherTest, ExitAppRequestsExitZeroThenAnswersNull) {
    EXPECT_EQ(answer("exit_app", std::vector<std::uint8_t>{9}), "ok null");
    // The exit request is recorded before the answer. A bytes payload is accepted because no
    // arguments are read.
    EXPECT_EQ(events, (std::vector<std::string>{"exit 0", "ok null"}));
}

TEST_F(DispatcherTest, BackupDecodesDataFirst) {
    const std::string frame = "error invalid args `data` for command `backup_webview_storage`: ";
    // Each refusal happens before any write, which the final read confirms by still answering
    // null.
    EXPECT_EQ(answer("backup_webview_storage"),
              frame + "command backup_webview_storage missing required key data");
    EXPECT_EQ(answer("backup_webview_storage", json()),
              frame + "command backup_webview_storage missing required key data");
    EXPECT_EQ(answer("backup_webview_storage", json{{"data", {{"k", "v"}}}}),
              frame + "invalid type: map, expected a string");
    EXPECT_EQ(answer("backup_webview_storage", json{{"data", nullptr}}),
              frame + "invalid type: null, expected a string");
    EXPECT_EQ(answer("backup_webview_storage", std::vector<std::uint8_t>{'x'}),
              frame +
                  "command backup_webview_storage expected a value for key data but the IPC call used a "
                  "bytes payload");
    // Nothing was written by the refused calls.
    EXPECT_EQ(answer("get_webview_storage_backup"), "ok null");
}

TEST_F(DispatcherTest, StorageCommandsRoundTrip) {
    // Reading before any backup and clearing nothing both answer null rather than failing.
    EXPECT_EQ(answer("get_webview_storage_backup"), "ok null");
    EXPECT_EQ(answer("clear_webview_storage_backup"), "ok null");
    // Multi-byte UTF-8 and an escaped quote must come back exactly, as a JSON string. The extra
    // key is ignored, and data sent to get is not read.
    const std::string text = "{\"token\":\"caf\xC3\xA9 \\\" \xF0\x9F\x98\x80\"}";
    EXPECT_EQ(answer("backup_webview_storage", json{{"data", text}, {"ignored", 1}}), "ok null");
    EXPECT_EQ(answer("get_webview_storage_backup", json{{"data", "not read"}}), "ok " + json(text).dump());
    // An empty text is stored and read back as "", not treated as absent.
    EXPECT_EQ(answer("backup_webview_storage", json{{"data", ""}}), "ok null");
    EXPECT_EQ(answer("get_webview_storage_backup"), "ok \"\"");
    EXPECT_EQ(answer("clear_webview_storage_backup"), "ok null");
    EXPECT_EQ(answer("get_webview_storage_backup"), "ok null");
    EXPECT_EQ(answer("clear_webview_storage_backup"), "ok null");
}

TEST_F(DispatcherTest, StorageFailuresAreRejectionsWithTheirText) {
    const auto path = host.storage_backup_path();
    ASSERT_TRUE(path.ok());
    std::filesystem::create_directories(path->parent_path());
    // Two bytes that are not valid UTF-8 make the read reject with the decoder's text, while
    // clearing the same file still succeeds.
    std::ofstream(*path, std::ios::binary) << "\xFF\xFE";
    EXPECT_EQ(answer("get_webview_storage_backup"), "error stream did not contain valid UTF-8");
    EXPECT_EQ(answer("clear_webview_storage_backup"), "ok null");

    // The clear removed the file, so a folder can now stand at the backup path. The write then
    // fails with the system's text for the matching error code.
    std::filesystem::create_directory(*path);
    // A folder cannot be replaced by a file: EISDIR on Linux, ERROR_ACCESS_DENIED on Windows.
#if defined(_WIN32)
    constexpr int kFolderInTheWay = 5;
#else
    constexpr int kFolderInTheWay = EISDIR;
#endif
    EXPECT_EQ(answer("backup_webview_storage", json{{"data", "x"}}),
              "error " + platform::system_error_text(kFolderInTheWay));
}

TEST_F(DispatcherTest, UnresolvableFolderRejectsEveryStorageCommand) {
    host.path_error = "no application-data folder";
    // A failing path rejects all three storage commands with the host's text, backup included even
    // though its data is valid.
    EXPECT_EQ(answer("backup_webview_storage", json{{"data", "x"}}), "error no application-data folder");
    EXPECT_EQ(answer("get_webview_storage_backup"), "error no application-data folder");
    EXPECT_EQ(answer("clear_webview_storage_backup"), "error no application-data folder");
}

}  // namespace
