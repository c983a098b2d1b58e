// The updater's HTTPS agent over libcurl: fixed settings, the compiled-in trust roots, our own
// redirect loop and deadline, and the mapping of curl's results to display texts.
#include "update/http_agent.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/app_info.h"
#include "platform/platform.h"

namespace tirzel {

// Generated at build time by cmake/gen_ca_roots.py.
extern const char TRUST_ROOTS_PEM[];
extern const std::size_t TRUST_ROOTS_PEM_SIZE;
extern const std::size_t TRUST_ROOT_COUNT;

namespace {

using Steady = std::chrono::steady_clock;

constexpr int MAX_REDIRECTS = 4;  // followed in a row; the answer after them may not be a 3xx
constexpr std::size_t MAX_HEADER_LINE = 102'400;  // curl's own head buffer enforces it
constexpr int MAX_HEADER_FIELDS = 100;
constexpr std::string_view TIMED_OUT = "timed out reading response";

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};
using UniqueCurl = std::unique_ptr<CURL, CurlDeleter>;
using UniqueUrl = std::unique_ptr<CURLU, UrlDeleter>;
using UniqueList = std::unique_ptr<curl_slist, ListDeleter>;
using CurlText = std::unique_ptr<char, CurlFree>;

// The program runs as administrator, so no file that others can write (OPENSSL_CONF may name
// any) may change how it verifies and hashes: OpenSSL's first use, whichever it is, settles for
// good that no configuration is read, also when curl asks for one. Cheap after the first call.
void read_no_openssl_configuration() { OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr); }

// Nor may the environment make it write its TLS session keys to a file of someone's choosing:
// curl opens the file that SSLKEYLOGFILE names in curl_global_init.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        read_no_openssl_configuration();
        platform::set_env_var("SSLKEYLOGFILE", std::nullopt);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

// What the callbacks learn during one hop, and what they were told to enforce.
struct Hop {
    CURL* handle = nullptr;
    Steady::time_point deadline;
    std::size_t body_limit = 0;
    std::string* body = nullptr;
    int redirects_followed = 0;

    bool in_head = true;           // the next line starts a head (status line)
    bool saw_status_line = false;  // of the head being read
    bool head_done = false;        // a final (non-1xx) head was read completely
    int status = 0;
    int header_fields = 0;
    std::optional<std::string> location;

    bool stopped_after_head = false;  // we ended the transfer: its body is not wanted
    bool limit_reached = false;       // we ended the transfer: the caller's limit is full
    bool body_timed_out = false;
    std::string own_error;  // "{kind}: ..." found by our own checks of the head
};

bool is_token_char(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool equals_ascii_ci(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string_view strip_line_end(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// One header field: counts it, checks its form and keeps the first "Location".
bool take_header_field(Hop& hop, std::string_view line) {
    if (++hop.header_fields > MAX_HEADER_FIELDS) {
        hop.own_error = "Bad Header: more than " + std::to_string(MAX_HEADER_FIELDS) + " header fields in response";
        return false;
    }
    if (line.front() == ' ' || line.front() == '\t') return true;  // folded continuation: curl joins it
    std::size_t i = 0;
    while (i < line.size() && is_token_char(line[i])) ++i;
    if (i == line.size() || line[i] != ':') {
        const std::string found = i < line.size() ? std::string(1, line[i]) : std::string("\\r");
        hop.own_error = "Bad Header: Invalid char (" + found + ") while looking for ':'";
        return false;
    }
    if (!hop.location && equals_ascii_ci(line.substr(0, i), "location")) {
        hop.location = std::string(trim_ows(line.substr(i + 1)));
    }
    return true;
}

// The end of a head: a 1xx head is followed by another one, a final head decides whether
// its body is wanted at all.
bool finish_head(Hop& hop) {
    long status = 0;
    curl_easy_getinfo(hop.handle, CURLINFO_RESPONSE_CODE, &status);
    hop.in_head = true;
    hop.saw_status_line = false;
    if (status < 200) {
        hop.header_fields = 0;
        hop.location.reset();
        return true;
    }
    hop.status = static_cast<int>(status);
    hop.head_done = true;
    if (classify_answer(hop.status, hop.location.has_value(), hop.redirects_followed) == HopAction::respond) {
        return true;
    }
    hop.stopped_after_head = true;
    return false;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    Hop& hop = *static_cast<Hop*>(user);
    const std::size_t length = size * count;
    if (hop.head_done) return length;  // trailers after a chunked body are no part of the head
    const std::string_view line = strip_line_end(std::string_view(data, length));
    if (hop.in_head) {
        hop.in_head = false;
        hop.saw_status_line = true;
        return length;
    }
    if (line.empty()) return finish_head(hop) ? length : 0;
    return take_header_field(hop, line) ? length : 0;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    Hop& hop = *static_cast<Hop*>(user);
    const std::size_t length = size * count;
    if (Steady::now() >= hop.deadline) {
        hop.body_timed_out = true;
        return 0;
    }
    const std::size_t room = hop.body_limit - hop.body->size();
    hop.body->append(data, std::min(length, room));
    if (hop.body->size() < hop.body_limit) return length;
    hop.limit_reached = true;
    return 0;  // stop reading: the rest of the body is not wanted
}

std::string url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK) return {};
    const CurlText text(raw);
    return text.get();
}

std::string_view url_error_name(CURLUcode code) {
    switch (code) {
        case CURLUE_MALFORMED_INPUT: return "malformed input";
        case CURLUE_BAD_PORT_NUMBER: return "invalid port number";
        case CURLUE_UNSUPPORTED_SCHEME: return "unsupported scheme";
        case CURLUE_NO_SCHEME: return "relative URL without a base";
        case CURLUE_NO_HOST: return "empty host";
        case CURLUE_BAD_HOSTNAME: return "invalid domain character";
        case CURLUE_BAD_IPV6: return "invalid IPv6 address";
        case CURLUE_BAD_SCHEME: return "invalid scheme";
        case CURLUE_BAD_SLASHES: return "invalid slashes";
        case CURLUE_BAD_LOGIN: case CURLUE_BAD_USER: case CURLUE_BAD_PASSWORD: return "invalid credentials";
        case CURLUE_BAD_PATH: return "invalid path";
        case CURLUE_BAD_QUERY: return "invalid query";
        case CURLUE_BAD_FRAGMENT: return "invalid fragment";
        default: return "invalid URL";
    }
}

// Sets `url` from `text`, which may be relative to what `url` already holds. Empty on
// success, else "{kind}: {detail}: {cause}" with the detail made by `detail_for`.
template <class DetailFor>
std::string set_url(CURLU* url, const std::string& text, DetailFor detail_for) {
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE;
    const CURLUcode code = curl_url_set(url, CURLUPART_URL, text.c_str(), flags);
    if (code != CURLUE_OK) return "Bad URL: " + detail_for(code) + ": " + curl_url_strerror(code);
    const std::string scheme = url_part(url, CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") return "Unknown Scheme: unknown scheme '" + scheme + "'";
    return {};
}

std::string with_cause(std::string_view kind_and_detail, std::string_view cause) {
    std::string text(kind_and_detail);
    if (!cause.empty()) text.append(": ").append(cause);
    return text;
}

long long info_time(CURL* handle, CURLINFO info) {
    curl_off_t value = 0;
    curl_easy_getinfo(handle, info, &value);
    return static_cast<long long>(value);
}

// A time-out of the head: which deadline and which phase decide the words.
std::string head_timeout_text(const Hop& hop, CURLU* url, std::string_view cause) {
    const bool is_https = url_part(url, CURLUPART_SCHEME) == "https";
    // curl cuts a slow name resolution off; the time counts against the request's deadline.
    const bool resolved = !cause.starts_with("Resolving timed out");
    if (!resolved || info_time(hop.handle, CURLINFO_CONNECT_TIME_T) == 0) {
        if (!resolved || Steady::now() >= hop.deadline) return "Network Error: " + std::string(TIMED_OUT);
        return with_cause("Connection Failed: Connect error", cause);
    }
    if (is_https && info_time(hop.handle, CURLINFO_APPCONNECT_TIME_T) == 0) {
        return with_cause("Connection Failed: tls connection init failed", cause);
    }
    const char* where = hop.saw_status_line ? "a header" : "the status line";
    return "Network Error: Network Error: Error encountered in " + std::string(where) + ": " + std::string(TIMED_OUT);
}

// The one table from curl's results to our kind words, for failures before the body.
std::string request_failure_text(CURLcode code, const Hop& hop, CURLU* url, std::string_view cause) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST: {
            const std::string host = url_part(url, CURLUPART_HOST);
            const std::string port = url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
            return with_cause("Dns Failed: resolve dns name '" + host + ":" + port + "'", cause);
        }
        case CURLE_COULDNT_CONNECT:
            return with_cause("Connection Failed: Connect error", cause);
        case CURLE_OPERATION_TIMEDOUT:
            return head_timeout_text(hop, url, cause);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return with_cause("Connection Failed: tls connection init failed", cause);
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_CLIENTCERT:
            return with_cause("Network Error: tls connection creation failed", cause);
        case CURLE_SEND_ERROR:
            return with_cause("Network Error", cause);
        case CURLE_GOT_NOTHING:
            return "Network Error: Unexpected EOF";
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE: {
            const char* where = hop.saw_status_line ? "a header" : "the status line";
            return with_cause("Network Error: Network Error: Error encountered in " + std::string(where), cause);
        }
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
            // curl rejects malformed header lines itself, in its own words.
            return with_cause(hop.saw_status_line ? "Bad Header" : "Bad Status", cause);
        case CURLE_OUT_OF_MEMORY:
            // What curl reports for a head line beyond its buffer of 100 KiB.
            return "Network Error: header field longer than " + std::to_string(MAX_HEADER_LINE) + " bytes";
        case CURLE_URL_MALFORMAT:
            return with_cause("Bad URL: failed to parse URL", cause);
        default:
            return with_cause("Network Error", cause);
    }
}

// Failures while the body is read carry only their own text.
std::string body_failure_text(CURLcode code, std::string_view cause) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return std::string(TIMED_OUT);
        case CURLE_PARTIAL_FILE: return "response body closed before all bytes were read";
        default: break;
    }
    std::string lower(cause);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.find("chunk") != std::string::npos) return "Error while decoding chunks";
    return std::string(cause);
}

// The settings that hold for every hop.
void apply_fixed_settings(CURL* handle, const AgentOptions& options, curl_slist* headers, char* error_buffer) {
    static const std::string user_agent = std::string(APP_NAME) + "/" + std::string(APP_VERSION);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy and "*" for no-proxy: the environment's proxy variables never apply.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(handle, CURLOPT_TCP_NODELAY, 1L);
    // The body exactly as the server sent it, whatever its Content-Encoding says.
    curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_3));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Only our roots: no bundle file, no folder (Debian's libcurl defaults to /etc/ssl/certs).
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_blob roots{};
    if (options.test_roots_pem.empty()) {
        roots = {const_cast<char*>(TRUST_ROOTS_PEM), TRUST_ROOTS_PEM_SIZE, CURL_BLOB_NOCOPY};
    } else {
        roots = {const_cast<char*>(options.test_roots_pem.data()), options.test_roots_pem.size(), CURL_BLOB_COPY};
    }
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &roots);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
}

std::chrono::milliseconds time_left(Steady::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
}

}  // namespace

HopAction classify_answer(int status, bool has_location, int redirects_followed) {
    const bool is_3xx = status >= 300 && status <= 398;
    if (is_3xx && redirects_followed >= MAX_REDIRECTS) return HopAction::fail_too_many_redirects;
    const bool is_redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (is_redirect && has_location) return HopAction::follow;
    if (status >= 400) return HopAction::fail_status;
    return HopAction::respond;
}

HttpAgent::HttpAgent(AgentOptions options) : options_(std::move(options)) { init_curl_once(); }

HttpAgent http_agent() { return HttpAgent{}; }

Result<HttpResponse> HttpAgent::get(std::string_view url_text, BodyLimit limit) {
    assert(limit.limit > 0);
    const std::string first_url(url_text);
    const auto request_failure = [&](std::string_view text) { return Failure{first_url + ": " + std::string(text)}; };
    const Steady::time_point deadline = Steady::now() + options_.request_timeout;

    const UniqueUrl url(curl_url());
    const UniqueCurl handle(curl_easy_init());
    const UniqueList headers(curl_slist_append(nullptr, "Accept: */*"));
    if (!url || !handle || !headers) return request_failure("Network Error: could not start the HTTP client");
    const std::string bad_address = set_url(url.get(), first_url, [](CURLUcode code) {
        return "failed to parse URL: " + std::string(url_error_name(code));
    });
    if (!bad_address.empty()) return request_failure(bad_address);

    std::array<char, CURL_ERROR_SIZE> error_buffer{};
    apply_fixed_settings(handle.get(), options_, headers.get(), error_buffer.data());
    HttpResponse response;
    response.body.reserve(limit.reserve);
    for (int redirects = 0;; ++redirects) {
        const std::chrono::milliseconds left = time_left(deadline);
        if (left.count() <= 0) return request_failure("Network Error: " + std::string(TIMED_OUT));
        response.url = url_part(url.get(), CURLUPART_URL);
        response.body.clear();
        Hop hop;
        hop.handle = handle.get();
        hop.deadline = deadline;
        hop.body_limit = limit.limit;
        hop.body = &response.body;
        hop.redirects_followed = redirects;
        curl_easy_setopt(handle.get(), CURLOPT_URL, response.url.c_str());
        curl_easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT_MS, long(std::min(left, options_.connect_timeout).count()));
        curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, long(left.count()));
        curl_easy_setopt(handle.get(), CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &hop);
        error_buffer[0] = '\0';
        const CURLcode code = curl_easy_perform(handle.get());
        const std::string cause = error_buffer[0] != '\0' ? error_buffer.data() : curl_easy_strerror(code);

        if (!hop.own_error.empty()) return request_failure(hop.own_error);
        if (hop.body_timed_out) return Failure{std::string(TIMED_OUT)};
        const bool stopped_by_us = code == CURLE_WRITE_ERROR && (hop.limit_reached || hop.stopped_after_head);
        if (code != CURLE_OK && !stopped_by_us) {
            if (hop.head_done) return Failure{body_failure_text(code, cause)};
            return request_failure(request_failure_text(code, hop, url.get(), cause));
        }

        const HopAction action = classify_answer(hop.status, hop.location.has_value(), redirects);
        if (action == HopAction::respond) {
            response.status = hop.status;
            return response;
        }
        if (action == HopAction::fail_too_many_redirects) {
            return request_failure("Too Many Redirects: reached max redirects (" + std::to_string(MAX_REDIRECTS + 1) + ")");
        }
        if (action == HopAction::fail_status) {
            if (redirects == 0) return Failure{first_url + ": status code " + std::to_string(hop.status)};
            return Failure{response.url + ": status code " + std::to_string(hop.status) + " (redirected from " +
                           first_url + ")"};
        }
        const std::string bad_location = set_url(url.get(), *hop.location, [&](CURLUcode) {
            return "Bad redirection: " + *hop.location;
        });
        if (!bad_location.empty()) return request_failure(bad_location);
    }
}

std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    read_no_openssl_configuration();
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        text += HEX[digest[i] >> 4];
        text += HEX[digest[i] & 0x0F];
    }
    return text;
}

std::size_t trust_root_count() { return TRUST_ROOT_COUNT; }

}  // namespace tirzel
