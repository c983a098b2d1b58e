// The HTTPS agent of the updater: one GET with fixed settings, our own redirect loop, the
// compiled-in trust roots and display texts for every failure. libcurl stays inside the .cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tirzel {

// Settings that only tests change. Production code always uses the defaults, so no setting or
// environment variable can add trust roots or stretch the time limits.
struct AgentOptions {
    std::string test_roots_pem;  // not empty: trusted instead of the compiled-in roots
    std::chrono::milliseconds connect_timeout{30'000};
    std::chrono::milliseconds request_timeout{60'000};
};

// How much of a body to keep. Reading stops without an error once `limit` bytes are held.
struct BodyLimit {
    std::size_t limit = 0;
    std::size_t reserve = 0;  // room made before the first byte arrives
};

struct HttpResponse {
    int status = 0;       // below 400
    std::string url;      // the address that gave this answer, after redirects
    std::string body;     // at most the caller's limit
};

// A redirect answer we may follow, and what to do with one answer of a hop.
enum class HopAction { respond, follow, fail_status, fail_too_many_redirects };
HopAction classify_answer(int status, bool has_location, int redirects_followed);

class HttpAgent {
public:
    explicit HttpAgent(AgentOptions options = {});

    // GET `url`, following at most four redirects, and read the body up to `body`'s limit.
    // A failure carries its display text: the request's ("{url}: {kind}: {detail}: {cause}",
    // "{url}: status code {n}") or, while reading the body, the read's own text.
    Result<HttpResponse> get(std::string_view url, BodyLimit body);

private:
    AgentOptions options_;
};

// A fresh agent with the production settings.
HttpAgent http_agent();

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// How many certificates the compiled-in root list holds.
std::size_t trust_root_count();

}  // namespace tirzel
