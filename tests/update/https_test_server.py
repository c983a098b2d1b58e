#!/usr/bin/env python3
"""A scripted HTTPS server on 127.0.0.1 for the updater's tests.

    https_test_server.py start DIR   make a throwaway CA and server certificate in DIR, start
                                     the server in the background, wait until DIR/address holds
                                     "https://127.0.0.1:PORT"
    https_test_server.py stop DIR    end the server started for DIR

The first path segment picks the scenario; see route() and the manifest table below. The tests
rebuild the same executables with the same rule as make_exe().
"""
import functools
import gzip
import hashlib
import http.server
import json
import os
import signal
import ssl
import subprocess
import sys
import time
import urllib.parse

GOOD_EXE_SIZE = 1_048_576 + 4099
SMALLEST_EXE = 1_048_576
MANIFEST_LIMIT = 10_485_760
DOWNLOAD_LIMIT = 67_108_864


def make_exe(size, head=b"MZ"):
    """Deterministic executable-like bytes: `head`, then (i * 7 + 3) mod 256."""
    body = bytes((i * 7 + 3) % 256 for i in range(256)) * (size // 256 + 1)
    return (head + body)[:size]


def sha(data):
    return hashlib.sha256(data).hexdigest()


GOOD_EXE = make_exe(GOOD_EXE_SIZE)
EXES = {
    "good.exe": GOOD_EXE,
    "exact.exe": make_exe(SMALLEST_EXE),
    "short.exe": make_exe(SMALLEST_EXE - 1),
    "zm.exe": make_exe(GOOD_EXE_SIZE, b"ZM"),
}


@functools.lru_cache(maxsize=None)
def huge_exe():
    """Longer than the download limit; built on first use, as few tests need it."""
    return make_exe(DOWNLOAD_LIMIT + 4096)


def manifest(version, file="good.exe", digest=None):
    return json.dumps({"version": version, "sha256": digest or sha(EXES.get(file, b"")), "file": file})


def huge_manifest(digest_of):
    return lambda: manifest("0.3.0", "huge.exe", sha(memoryview(huge_exe())[:digest_of]))


def padded(text, size):
    return text + " " * (size - len(text))


SAME = manifest("0.2.0")
# Scenario -> the body of its version.json, or a function that builds it on first use.
MANIFESTS = {
    "newer": manifest("0.3.0"),
    "spaced": json.dumps({"version": " 0.3.0\n", "sha256": sha(GOOD_EXE).upper() + "\n",
                          "file": "good.exe", "notes": "faster"}),
    "exact": manifest("0.3.0", "exact.exe"),
    "same": SAME,
    "lower": manifest("0.1.9"),
    "shorter": manifest("0.2"),
    "missing": '{"version": "0.3.0"}',
    "duplicate": '{"version": "0.3.0", "version": "0.4.0", "sha256": "", "file": ""}',
    "wrong_type": '{"version": "0.3.0", "sha256": "", "file": "", "notes": 5}',
    "array": json.dumps(["0.3.0", sha(GOOD_EXE), "good.exe"]),
    "bom": "\ufeff" + SAME,
    "at_limit": padded(SAME, MANIFEST_LIMIT),
    "too_big": padded(SAME, MANIFEST_LIMIT + 1),
    "bad_digest": manifest("0.3.0", "good.exe", "0" * 64),
    "short": manifest("0.3.0", "short.exe"),
    "zm": manifest("0.3.0", "zm.exe"),
    "slash": manifest("0.3.0", "dir/good.exe"),
    "backslash": manifest("0.3.0", "dir\\good.exe"),
    "dots": manifest("0.3.0", "a..b"),
    "missing_file": manifest("0.3.0", "absent.exe", sha(GOOD_EXE)),
    # Served slowly (TRICKLED): complete, each would install the good executable.
    "slow_manifest": manifest("0.3.0"),
    "slow_exe": manifest("0.3.0"),
    # huge.exe is longer than the download limit: the digest of all of it, or of what a reader
    # that stops at the limit holds.
    "huge": huge_manifest(None),
    "huge_prefix": huge_manifest(DOWNLOAD_LIMIT),
}
# Scenario files sent in 40 pieces over SLOW_SECONDS.
TRICKLED = {("slow_manifest", "version.json"), ("slow_exe", "good.exe")}
# How long a slow answer takes: its trickled body, or the wait before its head. Three times the
# tests' short deadline (SHORT_DEADLINE in test_server.h), so only the deadline ends it first.
SLOW_SECONDS = 15.0
REDIRECT_CODES = [301, 302, 303, 307, 308]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def raw(self, data, close=True):
        self.wfile.write(data)
        self.wfile.flush()
        if close:
            self.close_connection = True

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        parts = path.strip("/").split("/")
        try:
            self.route(parts)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    def route(self, parts):
        head, rest = parts[0], parts[1:]
        if head in MANIFESTS:
            return self.scenario(head, rest)
        if head == "redirect":  # /redirect/N/...: N redirects in a row, then the "same" scenario
            count = int(rest[0])
            if count == 0:
                return self.scenario("same", rest[1:])
            target = "/redirect/%d/%s" % (count - 1, "/".join(rest[1:]))
            return self.send(REDIRECT_CODES[count % 5], b"moved", [("Location", target)])
        handler = getattr(self, "route_" + head, None)
        if handler is None:
            return self.send(404, b"not found")
        return handler(rest)

    def scenario(self, name, rest):
        body, headers = None, []
        if rest == ["version.json"]:
            text = MANIFESTS[name]
            body = (text() if callable(text) else text).encode("utf-8")
            headers = [("Content-Type", "application/json")]
        elif rest == ["huge.exe"]:
            body = huge_exe()
        elif len(rest) == 1 and rest[0] in EXES:
            body = EXES[rest[0]]
        if body is None:
            return self.send(404, b"not found")
        if (name, rest[0]) in TRICKLED:
            return self.trickle(body, 40)
        return self.send(200, body, headers)

    def trickle(self, body, pieces):
        pause = SLOW_SECONDS / pieces
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        step = -(-len(body) // pieces)
        for start in range(0, len(body), step):
            self.raw(body[start:start + step], close=False)
            time.sleep(pause)

    def route_headers(self, rest):
        """The request's header lines, in order, as the body."""
        return self.send(200, "".join("%s: %s\n" % kv for kv in self.headers.items()).encode())

    def route_to_headers(self, rest):
        return self.send(302, b"", [("Location", "/headers"), ("Set-Cookie", "session=1; Path=/")])

    def route_to_missing(self, rest):
        return self.send(307, b"", [("Location", "../gone/version.json")])

    def route_status(self, rest):  # /status/N: an answer with status N and no Location
        return self.send(int(rest[0]), b"status body")

    def route_multiple_choices(self, rest):
        return self.send(300, b"choose", [("Location", "/headers")])

    def route_to_ftp(self, rest):
        return self.send(302, b"", [("Location", "ftp://127.0.0.1/file")])

    def route_gzip(self, rest):
        return self.send(200, gzip.compress(b"plain text " * 50), [("Content-Encoding", "gzip")])

    def route_bytes(self, rest):  # /bytes/N: N bytes of make_exe
        return self.send(200, make_exe(int(rest[0])))

    def route_trickle(self, rest):
        """A body of 40 bytes, one at a time over SLOW_SECONDS."""
        self.trickle(b"x" * 40, 40)

    def route_slow_head(self, rest):
        time.sleep(SLOW_SECONDS)
        return self.send(200, b"late")

    def route_close(self, rest):
        self.close_connection = True

    def route_short_body(self, rest):
        self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b")

    def route_bad_chunks(self, rest):
        self.raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n")

    def route_bad_header(self, rest):
        self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nno colon here\r\n\r\nok")

    def route_long_header(self, rest):  # /long_header/N: one header line of N bytes
        line = "X-Long: " + "a" * (int(rest[0]) - len("X-Long: "))
        self.raw(("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n%s\r\n\r\nok" % line).encode())

    def route_many_headers(self, rest):
        fields = "".join("X-Field-%d: %d\r\n" % (i, i) for i in range(100))
        self.raw(("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n%s\r\nok" % fields).encode())

    def route_hundred_headers(self, rest):
        fields = "".join("X-Field-%d: %d\r\n" % (i, i) for i in range(99))
        self.raw(("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n%s\r\nok" % fields).encode())


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


def run(cmd, cwd):
    subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder):
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run(["openssl", "req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "3",
         "-subj", "/CN=Tirzel Test Root", "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"], folder)
    run(["openssl", "req", *key, "-keyout", "server.key", "-out", "server.csr",
         "-subj", "/CN=localhost"], folder)
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                  "extendedKeyUsage=serverAuth\n")
    run(["openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
         "-CAcreateserial", "-out", "server.pem", "-days", "3", "-extfile", "server.ext"], folder)


def serve(folder):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    server = Server(("127.0.0.1", 0), Handler)
    # The handshake runs in the request's thread, so a slow or refusing client blocks no one.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    with open(os.path.join(folder, "pid"), "w") as f:
        f.write(str(os.getpid()))
    tmp = os.path.join(folder, "address.tmp")
    with open(tmp, "w") as f:
        f.write("https://127.0.0.1:%d" % server.server_address[1])
    os.replace(tmp, os.path.join(folder, "address"))
    server.serve_forever()


def start(folder):
    os.makedirs(folder, exist_ok=True)
    stop(folder)  # a server left by an interrupted run
    for name in ("address", "pid"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    make_certificates(folder)
    log = open(os.path.join(folder, "server.log"), "w")
    subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", folder],
                     stdout=log, stderr=log, stdin=subprocess.DEVNULL, start_new_session=True)
    for _ in range(200):
        if os.path.exists(os.path.join(folder, "address")):
            return 0
        time.sleep(0.05)
    print("the test server did not start; see", os.path.join(folder, "server.log"))
    return 1


def is_our_server(pid, folder):
    """The pid file may be stale: only a server of this folder is ever signalled."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            args = f.read().split(b"\0")
    except OSError:
        return False
    return os.path.basename(__file__).encode() in b" ".join(args) and folder.encode() in args


def stop(folder):
    try:
        with open(os.path.join(folder, "pid")) as f:
            pid = int(f.read())
    except (OSError, ValueError):
        return 0
    if is_our_server(pid, folder):
        os.kill(pid, signal.SIGTERM)
    os.remove(os.path.join(folder, "pid"))
    return 0


def main():
    command, folder = sys.argv[1], sys.argv[2]
    if command == "serve":
        serve(folder)
        return 0
    return {"start": start, "stop": stop}[command](folder)


if __name__ == "__main__":
    sys.exit(main())
