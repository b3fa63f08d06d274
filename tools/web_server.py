#!/usr/bin/python3
"""Serves the browser page's site folder as a static host does, with its compressed copies.

    /usr/bin/python3 tools/web_server.py SITE_DIR [PORT] [--wait MS] [--rate BITS_PER_S]

A file asked for by a browser that takes Brotli or gzip goes out as its NAME.br or NAME.gz copy
(made when the site was put together, platforms/web/web_site.py), with that Content-Encoding, the
file's own type and Vary: Accept-Encoding; the copies are never served under their own names.
--wait and --rate make a slow network for the benchmark: every response waits MS before it
starts, and all responses at once share one link of BITS_PER_S, as a phone's connection does.
"""

import argparse
import functools
import http.server
import os
import socket
import sys
import threading
import time

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
         ".data": "application/octet-stream", ".webmanifest": "application/manifest+json",
         ".png": "image/png", ".json": "application/json", ".txt": "text/plain; charset=utf-8",
         ".css": "text/css", ".md": "text/markdown; charset=utf-8", ".zip": "application/zip",
         ".gz": "application/gzip", ".deb": "application/vnd.debian.binary-package",
         ".exe": "application/vnd.microsoft.portable-executable", ".asc": "text/plain",
         ".minisig": "text/plain", "": "text/plain; charset=utf-8"}
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))
CHUNK = 4096


class Link:
    """One shared link: a response's chunk goes out when the link has sent what came before."""

    def __init__(self, rate):
        self.rate = rate
        self.lock = threading.Lock()
        self.free_at = 0.0
        self.sent = 0  # bytes of the responses' bodies so far, for the benchmark

    def send(self, out, data):
        for at in range(0, len(data), CHUNK):
            chunk = data[at:at + CHUNK]
            if self.rate:
                with self.lock:
                    start = max(time.monotonic(), self.free_at)
                    self.free_at = start + len(chunk) * 8 / self.rate
                    until = self.free_at
                time.sleep(max(0.0, until - time.monotonic()))
            out.write(chunk)
            with self.lock:
                self.sent += len(chunk)


def accepted(header):
    """The encodings an Accept-Encoding header takes (q=0 refuses one)."""
    taken = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        if params.replace(" ", "") in ("q=0", "q=0.0", "q=0.00", "q=0.000"):
            continue
        taken.add(name.strip().lower())
    return taken


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def __init__(self, *args, folder, link, wait, **kwargs):
        self.folder, self.link, self.wait = folder, link, wait
        super().__init__(*args, **kwargs)

    def log_message(self, *args):
        pass

    # Kept-alive connections are the server's too: closing it ends them, as a network gone does.
    def setup(self):
        super().setup()
        with self.server.lock:
            self.server.connections.add(self.connection)

    def finish(self):
        with self.server.lock:
            self.server.connections.discard(self.connection)
        super().finish()

    def do_HEAD(self):
        self.answer(body=False)

    def do_GET(self):
        self.answer(body=True)

    def answer(self, body):
        if self.wait:
            time.sleep(self.wait)
        name = self.path.split("?", 1)[0].split("#", 1)[0].lstrip("/") or "index.html"
        path = os.path.realpath(os.path.join(self.folder, name))
        inside = path.startswith(self.folder + os.sep)
        # A compressed copy goes out only as its file's encoding; a .tar.gz of its own is a file.
        copy = name.endswith((".br", ".gz")) and os.path.isfile(path[:-3])
        if not inside or not os.path.isfile(path) or copy:
            self.send_error(404)
            return
        encoding, sent = None, path
        taken = accepted(self.headers.get("Accept-Encoding"))
        for candidate, suffix in ENCODINGS:
            if candidate in taken and os.path.isfile(path + suffix):
                encoding, sent = candidate, path + suffix
                break
        with open(sent, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(name)[1], "application/octet-stream"))
        self.send_header("Content-Length", str(len(data)))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        # Asked again on every load: the service worker is what keeps the files.
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        if body:
            try:
                self.link.send(self.wfile, data)
            except (BrokenPipeError, ConnectionResetError):
                pass


class HTTPServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser that closes its connection while the server reads the next request (a tab
        # closed, a page reloaded) is no fault of the server's, and no reason for a traceback.
        if isinstance(sys.exc_info()[1], ConnectionError):
            return
        super().handle_error(request, client_address)


class Server:
    """The server in a thread of the caller, on 127.0.0.1, on a port the system picks unless told."""

    def __init__(self, folder, port=0, wait=0.0, rate=0):
        self.link = Link(rate)
        handler = functools.partial(Handler, folder=os.path.realpath(folder), link=self.link, wait=wait)
        self.httpd = HTTPServer(("127.0.0.1", port), handler)
        self.httpd.daemon_threads = True
        self.httpd.lock, self.httpd.connections = threading.Lock(), set()
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.base = "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        with self.httpd.lock:
            for connection in self.httpd.connections:
                try:
                    connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().split("\n\n")[0])
    parser.add_argument("site")
    parser.add_argument("port", nargs="?", type=int, default=8000)
    parser.add_argument("--wait", type=float, default=0.0, help="ms before each response")
    parser.add_argument("--rate", type=float, default=0, help="bits per second, shared")
    options = parser.parse_args()
    server = Server(options.site, options.port, options.wait / 1000, options.rate)
    # The game's own site opens at its page; a release site at its root's download page.
    page = "kelvra.html" if os.path.isfile(os.path.join(options.site, "kelvra.html")) else ""
    print("serving %s/ at %s%s (Ctrl-C stops)" % (options.site, server.base, page), flush=True)
    try:
        server.thread.join()
    except KeyboardInterrupt:
        server.close()


if __name__ == "__main__":
    main()
