// Helper of the HttpAgentEnvironment tests. Started as the program would
// be, with OPENSSL_CONF naming a configuration that would stop every digest and handshake, and
// SSLKEYLOGFILE naming a file. It fetches "/headers" from the test server and takes a digest, in
// the order its argument says ("request_first" or "digest_first"): OpenSSL's first use may be
// either. Exit 0 when both worked and no key log was written.
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "update/http_agent.h"

using namespace tirzel;

int fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
}

int main(int argc, char** argv) {
    const std::string order = argc == 2 ? argv[1] : "";
    if (order != "request_first" && order != "digest_first") return fail("usage: probe request_first|digest_first");
    // Read now: the agent takes the variable away.
    const std::optional<std::string> key_log = platform::env_var("SSLKEYLOGFILE");
    const std::optional<std::string> dir = platform::env_var("TIRZEL_TEST_SERVER_DIR");
    if (!key_log || !platform::env_var("OPENSSL_CONF") || !dir) return fail("run through ctest");
    if (platform::path_exists(*key_log) && !platform::delete_file(*key_log).ok()) {
        return fail("cannot remove the key log of an earlier run: " + *key_log);
    }
    const Result<std::string> base = platform::read_file(platform::join_path(*dir, "address"));
    const Result<std::string> ca = platform::read_file(platform::join_path(*dir, "ca.pem"));
    if (!base.ok() || !ca.ok()) return fail("no test server: " + base.error + ca.error);

    const auto digest_works = [] {
        return sha256_hex("abc") == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    };
    if (order == "digest_first" && !digest_works()) return fail("the digest failed");
    const Result<HttpResponse> response = HttpAgent({.test_roots_pem = ca.value}).get(base.value + "/headers", {1000, 0});
    if (!response.ok()) return fail("the request failed: " + response.error);
    if (order == "request_first" && !digest_works()) return fail("the digest failed");
    if (platform::path_exists(*key_log)) return fail("TLS session keys were written to " + *key_log);
    return 0;
}
