#!/usr/bin/python3
"""Loopback HTTPS file server for tests, with faults scripted by the test.

Usage: https_server.py ROOT STATE_DIR

Makes a self-signed certificate for 127.0.0.1 and localhost in STATE_DIR
(cert.pem, key.pem), binds 127.0.0.1 on a free port, prints
"ready port=N" on its standard output and serves the files below ROOT until
it is killed. Never binds anything but the loopback address.

A request for a folder is answered with the folder's file ".index" (404
when it has none), so one address can name a folder that holds other files.

Every request is appended to STATE_DIR/requests.log as "GET /path?query".
Before each request the server reads STATE_DIR/faults.json (when present),
an object that maps a request path (without query) to a fault:

  {"status": 404}            reply with this status and a short body
  {"redirect_hops": N}       N redirects (302) before the file is served
  {"location": "URL"}        one redirect (302) to URL, verbatim
  {"redirect_to_http": true} one redirect to the same path over plain http
  {"truncate_at": N}         announce the whole file, send N bytes, close
  {"extra_bytes": N}         send the file and N bytes more, announced
  {"overrun_bytes": N}       announce the file's length, send N bytes more
  {"omit_length": true}      send no Content-Length; close to end the body
  {"stall_after": N}         send N bytes of the body, then send nothing more
  {"stall_before_head": true} send nothing at all, keeping the connection
"""

import http.server
import json
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

ROOT = os.path.abspath(sys.argv[1])
STATE = os.path.abspath(sys.argv[2])
CERT = os.path.join(STATE, "cert.pem")
KEY = os.path.join(STATE, "key.pem")
FAULTS = os.path.join(STATE, "faults.json")
LOG = os.path.join(STATE, "requests.log")
HOP_PREFIX = "/__hop/"

log_lock = threading.Lock()


def make_certificate():
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
         "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
         "-subj", "/CN=localhost",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
         "-keyout", KEY, "-out", CERT],
        check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE)


def load_faults():
    try:
        with open(FAULTS, "r", encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # keep stderr quiet
        pass

    def send_plain(self, status, text, extra_headers=()):
        body = text.encode("utf-8")
        self.send_response(status)
        for name, value in extra_headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.send_plain(302, "moved\n", [("Location", location)])

    def do_GET(self):
        with log_lock:
            with open(LOG, "a", encoding="utf-8") as f:
                f.write("GET " + self.path + "\n")
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        query = ("?" + url.query) if url.query else ""

        # A hop of a scripted redirect chain: /__hop/K/real/path
        if path.startswith(HOP_PREFIX):
            rest = path[len(HOP_PREFIX):]
            count, _, real = rest.partition("/")
            remaining = int(count)
            if remaining > 0:
                self.redirect(f"{HOP_PREFIX}{remaining - 1}/{real}{query}")
                return
            self.serve_file("/" + real, {})
            return

        fault = load_faults().get(path, {})
        if fault.get("stall_before_head"):
            self.stall()
            return
        if "status" in fault:
            self.send_plain(int(fault["status"]), "scripted status\n")
            return
        if "location" in fault:
            self.redirect(fault["location"])
            return
        if fault.get("redirect_to_http"):
            port = self.server.server_address[1]
            self.redirect(f"http://127.0.0.1:{port}{path}{query}")
            return
        hops = int(fault.get("redirect_hops", 0))
        if hops > 0:
            self.redirect(f"{HOP_PREFIX}{hops - 1}{path}{query}")
            return
        self.serve_file(path, fault)

    def stall(self):
        # Hold the connection open without sending; the client gives up.
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            time.sleep(0.2)
        self.close_connection = True

    def serve_file(self, path, fault):
        local = os.path.normpath(os.path.join(ROOT, path.lstrip("/")))
        if os.path.isdir(local):
            local = os.path.join(local, ".index")
        if not (local == ROOT or local.startswith(ROOT + os.sep)) or not os.path.isfile(local):
            self.send_plain(404, "not found\n")
            return
        with open(local, "rb") as f:
            data = f.read()
        extra = int(fault.get("extra_bytes", 0))
        body = data + b"\x5a" * extra
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if fault.get("omit_length"):
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()

        if "truncate_at" in fault:
            self.wfile.write(body[:int(fault["truncate_at"])])
            self.wfile.flush()
            self.close_connection = True
            return
        if "stall_after" in fault:
            self.wfile.write(body[:int(fault["stall_after"])])
            self.wfile.flush()
            self.stall()
            return
        self.wfile.write(body + b"\x5a" * int(fault.get("overrun_bytes", 0)))
        self.wfile.flush()
        if "overrun_bytes" in fault:
            self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, context):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = context

    def get_request(self):
        sock, addr = super().get_request()
        return self.context.wrap_socket(sock, server_side=True,
                                        do_handshake_on_connect=False), addr

    def finish_request(self, request, client_address):
        try:
            request.do_handshake()
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are expected in fault tests


def main():
    make_certificate()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    server = Server(context)
    print(f"ready port={server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
