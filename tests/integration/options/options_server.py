#!/usr/bin/env python3
"""The host of the options tests: serves the files of --root on 127.0.0.1 at a free port; paths
under /private/ only to a request that carries the cookie --cookie (NAME=VALUE), others get 403.
A request in a proxy's form ("GET http://any.host/path") is served the same: the server is also
an HTTP proxy to itself for any host name. Prints "PORT PID" on its first line and stops by itself after --lifetime seconds."""
import argparse
import http.cookies
import http.server
import os
import sys
import threading
import urllib.parse

TYPES = {".html": "text/html; charset=utf-8", ".mp4": "video/mp4", ".vtt": "text/vtt",
         ".jpg": "image/jpeg"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cookie", required=True)
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    name, value = args.cookie.split("=", 1)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def do_HEAD(self):
            self.respond(head=True)

        def do_GET(self):
            self.respond(head=False)

        def signed_in(self):
            jar = http.cookies.SimpleCookie()
            try:
                jar.load(self.headers.get("Cookie", ""))
            except http.cookies.CookieError:
                return False
            return name in jar and jar[name].value == value

        def send_empty(self, status):
            self.send_response(status)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def respond(self, head):
            path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
            file = os.path.join(args.root, path.lstrip("/"))
            if ".." in path.split("/") or not os.path.isfile(file):
                return self.send_empty(404)
            if path.startswith("/private/") and not self.signed_in():
                return self.send_empty(403)
            with open(file, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Type",
                             TYPES.get(os.path.splitext(file)[1], "application/octet-stream"))
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if not head:
                try:
                    self.wfile.write(data)
                except (BrokenPipeError, ConnectionResetError):
                    pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], os.getpid(), flush=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
