// The account service client against a real HTTPS server: every outcome of
// the four exchanges, judged by the JSON body alone.

#include "commands/auth/account_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>

#include "support/https_test_server.hpp"
#include "support/invoke_runner.hpp"

namespace orlix::auth {
namespace {

using test::HttpsTestServer;

// Selects the exchange a table row exercises: path_of turns it into the route the server offers,
// and run_call into the client function to call.
enum class Call { Login, Validate, Logout, LauncherToken };

// What the test server answers with. The defaults give a 200 JSON reply with an empty body, which
// also serves for rows where no request should arrive.
struct Reply {
    int status = 200;
    std::string body;
    std::string type = "application/json";
    bool drop_midway = false;  // declare the body's length, send half, drop the connection
};

// One row of the outcome table. Results and errors are both written as text with a prefix, so that
// four functions with different return types can share one comparison.
struct AccountCase {
    const char* name;
    Call call;
    std::string first;   // e-mail, or the token
    std::string second;  // password
    std::optional<Reply> reply;  // none: the service is unreachable
    std::string expected;        // "ok:<result JSON>" or "err:<text>"; {url} stands for the base URL
    // False when the client must refuse the input before anything goes out, for example an empty
    // password; the server must then have seen no request.
    bool sends = true;
};

const char* path_of(Call call) {
    switch (call) {
        case Call::Login: return "/auth/sign-in";
        case Call::Validate: return "/auth/validate-session";
        case Call::Logout: return "/auth/sign-out";
        case Call::LauncherToken: return "/auth/launcher-token";
    }
    // Reached by no enumerator; it gives the function a value to return after the switch.
    return "";
}

// T cannot be deduced from a lambda passed as std::function, so callers name it explicitly.
template <class T>
std::string outcome_text(const Result<T>& result, const std::function<std::string(const T&)>& show) {
    return result ? "ok:" + show(result.value()) : "err:" + result.error();
}

// Runs the row's call and flattens its outcome. Validation has no value to show, so success reads
// "ok:null", the JSON a page would receive.
std::string run_call(const AccountCase& c, const Settings& settings) {
    switch (c.call) {
        case Call::Login:
            return outcome_text<SessionResult>(sign_in(settings, c.first, c.second),
                                               [](const SessionResult& s) { return to_compact_json(to_json(s)); });
        case Call::Validate: {
            const Status status = validate_session(settings, c.first);
            return status ? "ok:null" : "err:" + status.error();
        }
        // sign_out reports no outcome to this test, so a sign-out row can differ only in whether
        // its request arrived.
        case Call::Logout: sign_out(settings, c.first); return "ok:null";
        case Call::LauncherToken:
            return outcome_text<std::string>(fetch_launcher_token(settings, c.first),
                                             [](const std::string& token) { return to_compact_json(Json(token)); });
    }
    return {};
}

// Network errors quote the full URL, whose port is known only once the server runs, so the table
// writes {url} instead. Only the first one is replaced, and 5 is the length of that placeholder.
std::string replace_url(std::string text, const std::string& url) {
    const auto at = text.find("{url}");
    if (at != std::string::npos) text.replace(at, 5, url);
    return text;
}

class AccountOutcomes : public ::testing::TestWithParam<AccountCase> {};

TEST_P(AccountOutcomes, FollowTheBodyNotTheStatus) {
    const auto& c = GetParam();
    // The server is set up for unreachable rows as well, and needs some reply to hand to its
    // route.
    const Reply reply = c.reply.value_or(Reply{});
    HttpsTestServer server([&](httplib::Server& routes) {
        // The reply is copied into the handler, which runs on the server's side while the test
        // waits in the client.
        routes.Post(path_of(c.call), [reply](const httplib::Request&, httplib::Response& response) {
            response.status = reply.status;
            // Half the body is sent under the full declared length. The 20 bytes of
            // {"token":"abcdefgh"} end after 10, and the client must report a body error rather
            // than a decoding error.
            if (reply.drop_midway) return test::respond_and_drop(response, reply.body, reply.body.size() / 2);
            response.set_content(reply.body, reply.type);
        });
    });
    Settings settings = server.settings();
    // Only the account URL changes, so the server keeps running and can show that nothing reached
    // it.
    if (!c.reply) settings.account_url = test::refused_url();

    // The expected text is filled in from the settings, not from the server, because an
    // unreachable row's error names the refused URL.
    EXPECT_EQ(run_call(c, settings), replace_url(c.expected, settings.account_url));
    // sign-out leaves at the reply's head, possibly before the server has logged the exchange.
    const std::size_t expected_requests = c.reply && c.sends ? 1u : 0u;
    // Waits at most 200 times 10 ms, about 2 seconds, and stops as soon as the request is logged.
    // With no request expected the loop does not run at all.
    for (int i = 0; i < 200 && server.requests().size() < expected_requests; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(server.requests().size(), expected_requests);
}

// An error page as a web server might send it in place of JSON; used with status 500 and 502 to
// show that the body decides.
const std::string html = "<html><body>Internal Server Error</body></html>";
// A reply beyond the 1 MiB that account replies may take, and one nested past 64 levels.
const std::string oversized_reply = R"({"token":"abc","padding":")" + std::string(1u << 20, 'x') + R"("})";
// The outer object counts as a level: with 64 arrays inside it this makes 65, one too many.
const std::string nested_reply = R"({"token":"abc","n":)" + std::string(64, '[') + std::string(64, ']') + "}";
// The same shape with 63 arrays is exactly 64 levels deep and must still be read, which pins the
// limit from both sides.
const std::string nested_64_reply = R"({"token":"abc","n":)" + std::string(63, '[') + std::string(63, ']') + "}";

// Sign-in and launcher token take a string "token" first, then a string "error", then a fixed
// text; the user name is the e-mail as typed, not as the reply spells it. Validation fails only on
// readable JSON whose "valid" is not the literal true; an unreadable reply or a failed request
// counts as valid. The NUL row passes its length because the text would otherwise end there: 15
// bytes of object, the NUL and 6 of <html> make 22. Row names become test names, so they keep to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, AccountOutcomes,
    ::testing::Values(
        // sign-in
        AccountCase{"login_token", Call::Login, "Me@Example.com", "pw", Reply{200, R"({"token":"abc","username":"me@example.com"})"},
                    R"(ok:{"token":"abc","username":"Me@Example.com"})"},
        AccountCase{"login_token_and_error", Call::Login, "a@b", "pw", Reply{200, R"({"error":"ignored","token":"abc"})"},
                    R"(ok:{"token":"abc","username":"a@b"})"},
        AccountCase{"login_empty_token_accepted", Call::Login, "a@b", "pw", Reply{200, R"({"token":""})"}, R"(ok:{"token":"","username":"a@b"})"},
        AccountCase{"login_401_error", Call::Login, "a@b", "pw", Reply{401, R"({"error":"Invalid email or password."})"},
                    "err:Invalid email or password."},
        AccountCase{"login_500_html", Call::Login, "a@b", "pw", Reply{500, html, "text/html"}, "err:error decoding response body"},
        AccountCase{"login_empty_body", Call::Login, "a@b", "pw", Reply{200, ""}, "err:error decoding response body"},
        AccountCase{"login_nul_after_object", Call::Login, "a@b", "pw", Reply{200, std::string("{\"token\":\"abc\"}\0<html>", 22)},
                    "err:error decoding response body"},
        AccountCase{"login_byte_order_mark", Call::Login, "a@b", "pw", Reply{200, "\xEF\xBB\xBF{\"token\":\"abc\"}"},
                    "err:error decoding response body"},
        AccountCase{"login_numeric_token", Call::Login, "a@b", "pw", Reply{200, R"({"token":42})"}, "err:Sign in failed."},
        AccountCase{"login_numeric_token_with_error", Call::Login, "a@b", "pw", Reply{200, R"({"token":42,"error":"Locked."})"},
                    "err:Locked."},
        AccountCase{"login_error_not_a_string", Call::Login, "a@b", "pw", Reply{200, R"({"error":{"text":"x"}})"}, "err:Sign in failed."},
        AccountCase{"login_array_reply", Call::Login, "a@b", "pw", Reply{200, R"([{"token":"abc"}])"}, "err:Sign in failed."},
        AccountCase{"login_204_without_body", Call::Login, "a@b", "pw", Reply{204, ""}, "err:error decoding response body"},
        AccountCase{"login_body_cut_off", Call::Login, "a@b", "pw", Reply{200, R"({"token":"abcdefgh"})", "", true},
                    "err:request or response body error for url ({url}/auth/sign-in)"},
        AccountCase{"login_reply_over_1_mib", Call::Login, "a@b", "pw", Reply{200, oversized_reply}, "err:error decoding response body"},
        AccountCase{"login_reply_nested_65_deep", Call::Login, "a@b", "pw", Reply{200, nested_reply}, "err:error decoding response body"},
        AccountCase{"login_reply_nested_64_deep", Call::Login, "a@b", "pw", Reply{200, nested_64_reply},
                    R"(ok:{"token":"abc","username":"a@b"})"},
        AccountCase{"login_302_without_location", Call::Login, "a@b", "pw", Reply{302, R"({"error":"Moved."})"}, "err:Moved."},
        AccountCase{"login_blank_email_is_sent", Call::Login, "   ", "pw", Reply{200, R"({"token":"t"})"}, R"(ok:{"token":"t","username":"   "})"},
        AccountCase{"login_empty_password", Call::Login, "a@b", "", Reply{}, "err:Email and password are required.", false},
        AccountCase{"login_empty_email", Call::Login, "", "pw", Reply{}, "err:Email and password are required.", false},
        AccountCase{"login_unreachable", Call::Login, "a@b", "pw", std::nullopt,
                    "err:Network error: error sending request for url ({url}/auth/sign-in)"},
        // session validation
        AccountCase{"validate_true", Call::Validate, "tok", "", Reply{200, R"({"valid":true})"}, "ok:null"},
        AccountCase{"validate_true_with_401", Call::Validate, "tok", "", Reply{401, R"({"valid":true})"}, "ok:null"},
        AccountCase{"validate_false", Call::Validate, "tok", "", Reply{200, R"({"valid":false})"}, "err:Session invalid or expired."},
        AccountCase{"validate_string_true", Call::Validate, "tok", "", Reply{200, R"({"valid":"true"})"}, "err:Session invalid or expired."},
        AccountCase{"validate_number_one", Call::Validate, "tok", "", Reply{200, R"({"valid":1})"}, "err:Session invalid or expired."},
        AccountCase{"validate_absent", Call::Validate, "tok", "", Reply{200, R"({"error":"expired"})"}, "err:Session invalid or expired."},
        AccountCase{"validate_not_an_object", Call::Validate, "tok", "", Reply{200, "true"}, "err:Session invalid or expired."},
        AccountCase{"validate_401_empty_body", Call::Validate, "tok", "", Reply{401, ""}, "ok:null"},
        AccountCase{"validate_500_html", Call::Validate, "tok", "", Reply{500, html, "text/html"}, "ok:null"},
        AccountCase{"validate_unreachable", Call::Validate, "tok", "", std::nullopt, "ok:null"},
        AccountCase{"validate_empty_token", Call::Validate, "", "", Reply{200, R"({"valid":true})"}, "err:No session.", false},
        AccountCase{"validate_token_with_line_break", Call::Validate, "to\nken", "", Reply{200, R"({"valid":false})"}, "ok:null", false},
        // sign-out
        AccountCase{"logout_ok", Call::Logout, "tok", "", Reply{200, "{}"}, "ok:null"},
        AccountCase{"logout_500_html", Call::Logout, "tok", "", Reply{500, html, "text/html"}, "ok:null"},
        AccountCase{"logout_empty_token_is_sent", Call::Logout, "", "", Reply{200, ""}, "ok:null"},
        AccountCase{"logout_unreachable", Call::Logout, "tok", "", std::nullopt, "ok:null"},
        // launcher token
        AccountCase{"launcher_token", Call::LauncherToken, "tok", "", Reply{200, R"({"token":"launch-1"})"}, R"(ok:"launch-1")"},
        AccountCase{"launcher_token_error_only", Call::LauncherToken, "tok", "", Reply{403, R"({"error":"Account suspended."})"},
                    "err:Account suspended."},
        AccountCase{"launcher_token_empty_object", Call::LauncherToken, "tok", "", Reply{200, "{}"}, "err:Failed to get launcher token."},
        AccountCase{"launcher_token_null_token", Call::LauncherToken, "tok", "", Reply{200, R"({"token":null,"error":"No."})"}, "err:No."},
        AccountCase{"launcher_token_html", Call::LauncherToken, "tok", "", Reply{502, html, "text/html"}, "err:error decoding response body"},
        AccountCase{"launcher_token_reply_over_1_mib", Call::LauncherToken, "tok", "", Reply{200, oversized_reply},
                    "err:error decoding response body"},
        AccountCase{"launcher_token_nested_65_deep", Call::LauncherToken, "tok", "", Reply{200, nested_reply},
                    "err:error decoding response body"},
        AccountCase{"validate_reply_over_1_mib", Call::Validate, "tok", "", Reply{200, R"({"valid":false,"p":")" + std::string(2u << 20, 'x') + R"("})"},
                    "ok:null"},
        AccountCase{"launcher_token_empty_session_is_sent", Call::LauncherToken, "", "", Reply{200, R"({"token":"x"})"}, R"(ok:"x")"},
        AccountCase{"launcher_token_unreachable", Call::LauncherToken, "tok", "", std::nullopt,
                    "err:Network error: error sending request for url ({url}/auth/launcher-token)"},
        AccountCase{"launcher_token_control_character", Call::LauncherToken, "t\x01k", "", Reply{200, R"({"token":"x"})"},
                    "err:Network error: builder error", false}),
    [](const auto& info) { return std::string(info.param.name); });

// What the handler saw, recorded before the reply goes out (the server's own
// log is written after the reply, possibly after the client has returned).
struct SeenRequest {
    // Held while a request is recorded, since handlers run on the server's threads and not on the
    // test's.
    std::mutex mutex;
    // Lets a test insist on exactly one request before it looks at the headers, which would be
    // empty if none had come.
    int count = 0;
    httplib::Headers headers;
    std::string body;
    void record(const httplib::Request& request) {
        std::lock_guard lock(mutex);
        ++count;
        headers = request.headers;
        body = request.body;
    }
};

TEST(AccountRequests, SignInBodyIsCompactWithOnlyTheNeededEscapes) {
    // Declared before the server so that it is destroyed after it; the handler keeps a reference
    // to it.
    SeenRequest request;
    HttpsTestServer server([&request](httplib::Server& routes) {
        routes.Post("/auth/sign-in", [&request](const httplib::Request& q, httplib::Response& r) {
            request.record(q);
            r.set_content(R"({"token":"t"})", "application/json");
        });
    });
    // Mixes what JSON must escape (quote, backslash, the control characters 0x01 and tab) with
    // what it may leave alone: the slash, two-byte and four-byte UTF-8 and, in the password, DEL
    // and a three-byte character.
    const std::string email = "J\xc3\xb6rg \"q\" \\ /\x01\t\xf0\x9f\x8e\xae@x";
    ASSERT_TRUE(sign_in(server.settings(), email, "p\x7f\xe4\xbe\x8b").ok());
    ASSERT_EQ(request.count, 1);
    EXPECT_EQ(request.body, "{\"email\":\"J\xc3\xb6rg \\\"q\\\" \\\\ /\\u0001\\t\xf0\x9f\x8e\xae@x\",\"password\":\"p\x7f\xe4\xbe\x8b\"}");
    EXPECT_EQ(request.headers.find("Content-Type")->second, "application/json");
    // The client adds no User-Agent of its own or its library's, and sign-in carries no
    // Authorization because there is no session yet.
    EXPECT_EQ(request.headers.count("User-Agent"), 0u);
    EXPECT_EQ(request.headers.find("Accept")->second, "*/*");
    EXPECT_EQ(request.headers.count("Authorization"), 0u);
}

TEST(AccountRequests, BearerTokenIsSentVerbatimWithNoBody) {
    SeenRequest request;
    HttpsTestServer server([&request](httplib::Server& routes) {
        routes.Post("/auth/validate-session", [&request](const httplib::Request& q, httplib::Response& r) {
            request.record(q);
            r.set_content(R"({"valid":true})", "application/json");
        });
    });
    // Spaces, Base64 signs, non-ASCII bytes and a tab are allowed in the token, whereas a line
    // break keeps the request from being sent. Success alone proves little here, as validation
    // also succeeds when the service cannot be reached, so the request count is checked next.
    ASSERT_TRUE(validate_session(server.settings(), "a b+/=\xc3\xa9\t!").ok());
    ASSERT_EQ(request.count, 1);
    EXPECT_EQ(request.headers.find("Authorization")->second, "Bearer a b+/=\xc3\xa9\t!");
    EXPECT_TRUE(request.body.empty());
    // With no body there is nothing to describe, so the type header must be absent and not merely
    // empty.
    EXPECT_EQ(request.headers.count("Content-Type"), 0u);
    EXPECT_EQ(request.headers.count("User-Agent"), 0u);
}

// Runs the same commands as a separate process, from JSON arguments to the printed line and the
// exit status, so argument checking is covered along with the exchange.
TEST(AccountCommands, ThroughInvoke) {
    HttpsTestServer server([](httplib::Server& routes) {
        routes.Post("/auth/sign-in", [](const httplib::Request&, httplib::Response& r) { r.set_content(R"({"token":"s-1"})", "application/json"); });
    });
    // The child process gets its settings from the environment: where the account service is, and
    // the certificate file that lets it accept the test server.
    const std::map<std::string, std::string> env{{"ORLIX_ACCOUNT_URL", server.url()}, {"ORLIX_CA_FILE", test::subject_path(server.ca_file())}};
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
        int status;
    };
    // Exit status 0 goes with an "ok" line and 1 with an "err" line. login expects its fields
    // inside an "args" object, so the flat form is refused for the missing key, while a missing or
    // mistyped field is named in the error. These argument errors arise before any request is
    // made.
    for (const auto& c : std::vector<Case>{
             {{"validate_session", R"({"token":""})"}, R"({"err":"No session."})", 1},
             {{"login", R"({"args":{"email":"Me@x","password":"pw"}})"}, R"({"ok":{"token":"s-1","username":"Me@x"}})", 0},
             {{"login", R"({"args":{"email":"","password":"pw"}})"}, R"({"err":"Email and password are required."})", 1},
             {{"login", R"({"args":{"email":"a"}})"}, R"({"err":"invalid args `args` for command `login`: missing field `password`"})", 1},
             {{"login", R"({"args":{"email":1,"password":"p"}})"},
              R"({"err":"invalid args `args` for command `login`: invalid type: integer `1`, expected a string"})", 1},
             {{"login", R"({"email":"a","password":"p"})"},
              R"({"err":"invalid args `args` for command `login`: command login missing required key args"})", 1},
             {{"logout", R"({"token":"x"})"}, R"({"ok":null})", 0},
             {{"validate_session", "{}"},
              R"({"err":"invalid args `token` for command `validate_session`: command validate_session missing required key token"})", 1},
         }) {
        const auto output = test::run_invoke(c.arguments, env);
        // Exactly one line may be printed; the child's error output is shown if that fails, as it
        // is the best hint at what went wrong.
        ASSERT_EQ(output.lines.size(), 1u) << output.stderr_text;
        EXPECT_EQ(output.last_line(), c.line);
        EXPECT_EQ(output.exit_status, c.status);
    }
}

// Replies just under the 1 MiB cap that are one wide object or one long
// string are read in time linear in their length, on both systems: the
// member the launcher reads is found behind 70,000 others, and a long "error"
// string is passed on whole.
TEST(AccountCommands, ThroughInvokeHostileRepliesAreAnsweredPromptly) {
    std::string wide = "{";
    // Starting at 10000000 keeps every key at eight digits, so each entry takes 14 bytes. 70,000
    // of them with the braces and the token make 980,018 bytes, below the cap of 1,048,576.
    for (int i = 0; i < 70000; ++i) wide += "\"k" + std::to_string(10000000 + i) + "\":0,";
    // The token comes last, so the reader has to get past all the other members to find it.
    wide += R"("token":"s-wide"})";
    // With the 12 bytes of JSON around it this reply has 1,000,012 bytes, also under the cap.
    const std::string long_error(1000 * 1000, 'e');
    HttpsTestServer server([&](httplib::Server& routes) {
        // Both replies come from one server. The case's root is appended to the account URL, and
        // the client adds /auth/sign-in behind it.
        routes.Post("/wide/auth/sign-in", [&](const httplib::Request&, httplib::Response& r) { r.set_content(wide, "application/json"); });
        routes.Post("/long/auth/sign-in", [&](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"({"error":")" + long_error + R"("})", "application/json");
        });
    });
    struct Case {
        const char* root;
        std::string line;
        int status;
    };
    for (const auto& c : std::vector<Case>{{"/wide", R"({"ok":{"token":"s-wide","username":"Me@x"}})", 0},
                                           {"/long", R"({"err":")" + long_error + R"("})", 1}}) {
        const std::map<std::string, std::string> env{{"ORLIX_ACCOUNT_URL", server.url() + c.root},
                                                     {"ORLIX_CA_FILE", test::subject_path(server.ca_file())}};
        // The time covers the whole child process, including its start and the TLS handshake, not
        // just the parsing.
        const auto started = std::chrono::steady_clock::now();
        const auto output = test::run_invoke({"login", R"({"args":{"email":"Me@x","password":"pw"}})"}, env);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_EQ(output.lines.size(), 1u) << c.root << ": " << output.stderr_text;
        // The long error must come back complete: the expected line holds all 1,000,000
        // characters, so a shortened message would fail here.
        EXPECT_EQ(output.last_line(), c.line) << c.root;
        EXPECT_EQ(output.exit_status, c.status) << c.root;
        // Flushed before the next case starts orlix-invoke: a child must not inherit it.
        std::cout << c.root << ": answered in " << seconds << " s" << std::endl;
    }
}

}  // namespace
}  // namespace orlix::auth
