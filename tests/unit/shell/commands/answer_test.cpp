// Success values become the JSON of their shape; errors reject unchanged.

#include <gtest/gtest.h>

#include "brelt/channel/command.h"
#include "shell/commands/dispatcher_answer.h"

namespace {

using brelt::channel::CommandCall;
using brelt::channel::InvokeResponse;

// Runs one answer function against a call whose responder records every response, and requires
// exactly one. With none, it returns a default response so the caller's comparison fails instead
// of reading an empty vector.
template <typename Answer>
InvokeResponse answered(Answer&& answer_call) {
    CommandCall call;
    std::vector<InvokeResponse> answers;
    call.responder = brelt::channel::InvokeResponder(
        [&](InvokeResponse response) { answers.push_back(std::move(response)); });
    answer_call(call);
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? InvokeResponse{} : answers.front();
}

TEST(Answer, SuccessShapes) {
    // Success shapes: nothing gives null, and text is JSON-escaped, so quotes and the newline come
    // out escaped. An absent optional is null, while an empty one is the empty string; JSON text
    // passes through as is.
    EXPECT_EQ(answered([](CommandCall& c) { shell::commands::answer_nothing(c, core::success()); }).json,
              "null");
    EXPECT_EQ(
        answered([](CommandCall& c) { shell::commands::answer_text(c, std::string("Ticket \"1\"\n")); }).json,
        R"("Ticket \"1\"\n")");
    EXPECT_EQ(answered([](CommandCall& c) {
                  shell::commands::answer_optional_text(c, std::optional<std::string>());
              }).json,
              "null");
    EXPECT_EQ(answered([](CommandCall& c) {
                  shell::commands::answer_optional_text(c, std::optional<std::string>(""));
              }).json,
              "\"\"");
    EXPECT_EQ(answered([](CommandCall& c) { shell::commands::answer_json(c, std::string("[]")); }).json,
              "[]");
}

// An error is answered as Err, with its text as a JSON string that is escaped but otherwise
// unchanged.
TEST(Answer, ErrorsRejectWithTheTextUnchanged) {
    const InvokeResponse response = answered([](CommandCall& c) {
        shell::commands::answer_text(c, core::make_error("Error al imprimir: \"x\""));
    });
    EXPECT_EQ(response.kind, InvokeResponse::Kind::Err);
    EXPECT_EQ(response.json, R"("Error al imprimir: \"x\"")");
}

// A byte that cannot start UTF-8 turns the answer into an Err mentioning UTF-8, rather than
// emitting invalid JSON.
TEST(Answer, TextThatIsNotUtf8RejectsInsteadOfBreakingTheAnswer) {
    const InvokeResponse response =
        answered([](CommandCall& c) { shell::commands::answer_text(c, std::string("a\xFF")); });
    EXPECT_EQ(response.kind, InvokeResponse::Kind::Err);
    EXPECT_NE(response.json.find("UTF-8"), std::string::npos) << response.json;
}

}  // namespace
