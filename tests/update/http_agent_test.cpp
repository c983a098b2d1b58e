/*
 * Checks how HttpAgent turns answers, redirects and broken connections into a Result, and pins the
 * wording of its errors. Some tests call the pure rules with plain values, others send requests to
 * the test server through the HttpAgentTest fixture, and the last group provokes failures that
 * need no test server. Fixture tests take the address and the agent options from one shared member
 * and mostly use its get helper. Errors are compared whole, as literals or as regular expressions
 * that must match the full text, so a reworded message in the agent fails here.
 */
#include "update/http_agent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "platform/app_info.h"
#include "support/test_env.h"
#include "update/test_server.h"

namespace tirzel {
namespace {

using test::escape_regex;

class HttpAgentTest : public ::testing::Test {
protected:
    // Agents built from this server's options accept its certificate. http_agent(), which has only
    // the compiled-in roots, refuses the same server, so the two are not interchangeable in these
    // tests.
    test::TestServer server = test::test_server();

    // Builds an agent for a single request, so a test never depends on the state of an agent used
    // before. The default limit of 1048576 bytes is for tests that do not care about cutting.
    Result<HttpResponse> get(const std::string& path, std::size_t limit = 1 << 20) {
        return HttpAgent(server.agent_options()).get(server.base + path, {limit, 0});
    }
    std::string expected_headers() const {
        return "Host: " + server.base.substr(std::string("https://").size()) +
               "\nUser-Agent: Tirzel/" + std::string(APP_VERSION) + "\nAccept: */*\n";
    }
};

TEST(HttpAgentRules, ClassifiesEachAnswer) {
    struct Case { const char* name; int status; bool location; int redirects; HopAction action; };
    // The redirects column counts those already followed. With four behind it, a status from 300
    // to 398 fails even without a Location, while 399 passes as a response. Below that, only 301,
    // 302, 303, 307 and 308 with a Location are followed. A status of 400 or more is a status
    // failure whatever the count, as the 500 after four redirects shows.
    const Case cases[] = {
        {"ok", 200, false, 0, HopAction::respond},
        {"moved_301", 301, true, 0, HopAction::follow},
        {"found_302", 302, true, 3, HopAction::follow},
        {"see_other_303", 303, true, 1, HopAction::follow},
        {"temporary_307", 307, true, 2, HopAction::follow},
        {"permanent_308", 308, true, 0, HopAction::follow},
        {"redirect_without_location", 302, false, 0, HopAction::respond},
        {"multiple_choices", 300, true, 0, HopAction::respond},
        {"not_modified", 304, true, 0, HopAction::respond},
        {"fifth_redirect", 302, true, 4, HopAction::fail_too_many_redirects},
        {"any_3xx_after_four", 300, false, 4, HopAction::fail_too_many_redirects},
        {"398_after_four", 398, false, 4, HopAction::fail_too_many_redirects},
        {"399_is_not_looked_at", 399, true, 4, HopAction::respond},
        {"ok_after_four", 200, false, 4, HopAction::respond},
        {"not_found", 404, false, 0, HopAction::fail_status},
        {"server_error_after_redirects", 500, true, 4, HopAction::fail_status},
        {"399_below_400", 399, false, 0, HopAction::respond},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_answer(c.status, c.location, c.redirects), c.action) << c.name;
    }
}

TEST(HttpAgentRules, Sha256IsLowerCaseHex) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A million bytes fill 15625 blocks of 64, so this covers input that the digest must work
    // through in many steps, unlike the two short texts above.
    EXPECT_EQ(sha256_hex(std::string(1'000'000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// A range instead of an exact count lets the list gain or lose a few roots without a change here,
// while an empty or badly cut list still fails.
TEST(HttpAgentRules, CompiledInRootsAreThePublicList) {
    EXPECT_GE(trust_root_count(), 100u);
    EXPECT_LE(trust_root_count(), 200u);
}

TEST_F(HttpAgentTest, SendsOnlyHostUserAgentAndAccept) {
    const Result<HttpResponse> response = get("/headers");
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.value.status, 200);
    EXPECT_EQ(response.value.body, expected_headers());  // no Accept-Encoding, no Cookie
}

// The body echoes the headers of the second request, so a Cookie or Referer added on the way would
// show up as an extra line. The url field must name the address after the redirect, not the one
// asked for.
TEST_F(HttpAgentTest, RedirectKeepsHeadersAndSendsNoCookie) {
    const Result<HttpResponse> response = get("/to_headers");
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.value.url, server.base + "/headers");
    EXPECT_EQ(response.value.body, expected_headers());
}

TEST_F(HttpAgentTest, IgnoresProxyEnvironment) {
    test::ScopedEnv env;
    // Nothing is expected to listen on port 1, so an agent that obeyed any of these variables
    // would fail to connect instead of reaching the server. Both spellings are set because
    // programs differ in which one they read.
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
        env.set(name, "http://127.0.0.1:1");
    }
    // An inherited exemption for the server's host would let a proxy-obeying agent pass unnoticed,
    // so both spellings are cleared.
    env.set("NO_PROXY", std::nullopt);
    env.set("no_proxy", std::nullopt);
    const Result<HttpResponse> response = get("/headers");
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.value.body, expected_headers());
}

TEST_F(HttpAgentTest, TakesTheBodyExactlyAsSent) {
    const Result<HttpResponse> response = get("/gzip");
    ASSERT_TRUE(response.ok()) << response.error;
    ASSERT_GE(response.value.body.size(), 2u);
    // A gzip stream starts with the bytes 1f 8b; they would be gone if the agent had unpacked the
    // body.
    EXPECT_EQ(response.value.body.substr(0, 2), "\x1f\x8b");  // still compressed
}

TEST_F(HttpAgentTest, FollowsFourRedirectsAndRefusesTheFifth) {
    // Each hop lowers the number in the path, so 4 ends at 0 after four redirects, the most that
    // are followed.
    const Result<HttpResponse> four = get("/redirect/4/version.json");
    ASSERT_TRUE(four.ok()) << four.error;
    EXPECT_EQ(four.value.url, server.base + "/redirect/0/version.json");
    EXPECT_NE(four.value.body.find("\"0.2.0\""), std::string::npos);

    const Result<HttpResponse> five = get("/redirect/5/version.json");
    // The fifth redirect answer arrives with four already followed and is refused. The message
    // names the address first asked for, not the hop that failed.
    EXPECT_EQ(five.error, server.base + "/redirect/5/version.json: Too Many Redirects: reached max redirects (5)");
}

TEST_F(HttpAgentTest, StatusAnswers) {
    struct Case { const char* name; std::string path; int status; std::string body; std::string error; };
    const std::string b = server.base;
    // A failed request leaves status 0 and an empty body, which the error rows check too. After a
    // redirect the error names the final address first and the requested one in brackets. An
    // unknown scheme in a redirect is reported under the requested address.
    const Case cases[] = {
        {"not_found", "/status/404", 0, "", b + "/status/404: status code 404"},
        {"server_error", "/status/500", 0, "", b + "/status/500: status code 500"},
        {"after_redirect", "/to_missing/x", 0, "",
         b + "/gone/version.json: status code 404 (redirected from " + b + "/to_missing/x)"},
        {"multiple_choices_is_a_response", "/multiple_choices", 300, "choose", ""},
        {"3xx_without_location_is_a_response", "/status/302", 302, "status body", ""},
        {"399", "/status/399", 399, "status body", ""},
        {"redirect_to_other_scheme", "/to_ftp", 0, "", b + "/to_ftp: Unknown Scheme: unknown scheme 'ftp'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<HttpResponse> response = get(c.path);
        EXPECT_EQ(response.error, c.error);
        EXPECT_EQ(response.value.status, c.status);
        EXPECT_EQ(response.value.body, c.body);
    }
}

// Cutting is silent: limit 1000 on a 5000-byte body gives the first 1000 bytes and ok(). A limit
// above the size, 5001, gives just the 5000 bytes that exist.
TEST_F(HttpAgentTest, BodyLimitCutsWithoutError) {
    struct Case { const char* name; std::size_t limit; std::size_t kept; };
    const Case cases[] = {{"below", 1000, 1000}, {"exact", 5000, 5000}, {"above", 5001, 5000}, {"one", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<HttpResponse> response = get("/bytes/5000", c.limit);
        ASSERT_TRUE(response.ok()) << response.error;
        EXPECT_EQ(response.value.body, test::make_exe(5000).substr(0, c.kept));
    }
}

TEST_F(HttpAgentTest, BrokenAnswers) {
    struct Case { const char* name; std::string path; std::string error_regex; };
    const std::string url = escape_regex(server.base);
    // Failures in the head carry the address in front, while the two found in reading the body do
    // not.
    const Case cases[] = {
        {"closed_before_head", "/close", url + "/close: Network Error: Unexpected EOF"},
        {"body_shorter_than_length", "/short_body", "response body closed before all bytes were read"},
        {"bad_chunks", "/bad_chunks", "Error while decoding chunks"},
        {"header_without_colon", "/bad_header", url + "/bad_header: Bad Header: .+"},
        {"101_header_fields", "/many_headers",
         url + "/many_headers: Bad Header: more than 100 header fields in response"},
        {"header_line_too_long", "/long_header/110000",
         url + "/long_header/110000: Network Error: header field longer than 102400 bytes"},
    };
    for (const Case& c : cases) {
        const Result<HttpResponse> response = get(c.path);
        // regex_match must cover the whole text, and an unexpected success leaves the error empty,
        // which none of these patterns accepts.
        EXPECT_TRUE(std::regex_match(response.error, std::regex(c.error_regex))) << c.name << ": " << response.error;
    }
    // The accepted side of two limits refused above: 100 header fields against 101, and a long
    // line just under the 102400 bytes.
    for (const char* path : {"/hundred_headers", "/long_header/102390"}) {
        const Result<HttpResponse> within_limits = get(path);
        EXPECT_TRUE(within_limits.ok()) << path << ": " << within_limits.error;
    }
}

TEST_F(HttpAgentTest, DeadlineCoversTheHeadAndTheBody) {
    AgentOptions options = server.agent_options();
    // One deadline spans the whole request. The trickled bytes come on average 3/40 of a deadline
    // apart, so a timer restarted at each read would never fire.
    options.request_timeout = test::SHORT_DEADLINE;
    // The head arrives at once, the body's 40 bytes trickle in over three deadlines.
    const Result<HttpResponse> trickle = HttpAgent(options).get(server.base + "/trickle", {100, 0});
    EXPECT_EQ(trickle.error, "timed out reading response");
    // The head arrives after three deadlines.
    const Result<HttpResponse> slow = HttpAgent(options).get(server.base + "/slow_head", {100, 0});
    EXPECT_EQ(slow.error, server.base +
                              "/slow_head: Network Error: Network Error: Error encountered in the status line: "
                              "timed out reading response");
}

TEST_F(HttpAgentTest, TrustsOnlyTheCompiledInRoots) {
    const std::string url = server.base + "/headers";
    const std::string refused = escape_regex(url) + ": Connection Failed: tls connection init failed: .+";
    // Run before the environment is changed, to show that the server is refused on its own
    // account; the second request must then fail in the same way.
    const Result<HttpResponse> plain = http_agent().get(url, {100, 0});
    EXPECT_TRUE(std::regex_match(plain.error, std::regex(refused))) << plain.error;

    // Roots the environment offers to OpenSSL or curl change nothing.
    test::ScopedEnv env;
    test::TempDir dir;
    test::write_text(dir / "ca.pem", server.ca_pem);
    for (const char* name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) env.set(name, (dir / "ca.pem").string());
    env.set("SSL_CERT_DIR", dir.str());
    const Result<HttpResponse> with_env = http_agent().get(url, {100, 0});
    EXPECT_TRUE(std::regex_match(with_env.error, std::regex(refused))) << with_env.error;
}

TEST_F(HttpAgentTest, VerifiesTheHostName) {
    // Searches from the end because the first colon belongs to "https:". The result keeps its
    // colon, as in ":8443", and is appended to the other host name.
    const std::string port = server.base.substr(server.base.rfind(':'));
    const Result<HttpResponse> by_name = HttpAgent(server.agent_options()).get("https://localhost" + port + "/headers", {1000, 0});
    EXPECT_TRUE(by_name.ok()) << by_name.error;
}

TEST(HttpAgentFailures, AddressAndConnectionFailures) {
    struct Case { const char* name; std::string url; std::string error_regex; };
    // The patterns end in ".+" where the rest is the wording of a parser or the system. An empty
    // address leaves nothing before the first colon. The top-level domain "invalid" is reserved
    // and never resolves, and its message shows the default port 443 filled in.
    const Case cases[] = {
        {"empty_address", "", ": Bad URL: failed to parse URL: .+"},
        {"relative_address", "/version.json?t=1", escape_regex("/version.json?t=1") + ": Bad URL: failed to parse URL: .+"},
        {"other_scheme", "ftp://127.0.0.1/x", escape_regex("ftp://127.0.0.1/x: Unknown Scheme: unknown scheme 'ftp'")},
        {"refused", "https://127.0.0.1:1/x", escape_regex("https://127.0.0.1:1/x: Connection Failed: Connect error: ") + ".+"},
        {"unknown_host", "https://nonexistent.invalid/x",
         escape_regex("https://nonexistent.invalid/x: Dns Failed: resolve dns name 'nonexistent.invalid:443': ") + ".+"},
    };
    for (const Case& c : cases) {
        const Result<HttpResponse> response = http_agent().get(c.url, {100, 0});
        EXPECT_TRUE(std::regex_match(response.error, std::regex(c.error_regex))) << c.name << ": " << response.error;
    }
}

}  // namespace
}  // namespace tirzel
