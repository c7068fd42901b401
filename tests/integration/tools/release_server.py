#!/usr/bin/env python3
"""A release host for the tests, over HTTPS on 127.0.0.1 at a free port.

Routes: /files/NAME (while a file NAME.hold lies beside NAME: the first half of the body, and
the rest once that file is gone), /redirect/N/NAME (N redirects, then the file), /status/CODE,
/truncated/NAME (half the body, then the connection closes), /stall-body/NAME (a few bytes,
then silence), /stall-head/NAME (NAME may be FOLDER/NAME) (silence before any response), /slow/MS/NAME (the body in
ten pieces, MS milliseconds apart), /unsized/NAME (no Content-Length: the body, then the
connection closes), /echo (the request's User-Agent and Accept), /count/NAME (how often
/files/NAME was served).
Writes the port to a file once listening; exits when its standard input closes or after
ten minutes, whichever comes first."""
import http.server
import os
import ssl
import sys
import threading
import time

root, cert, key, port_file = sys.argv[1:5]
served = {}
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", length=None, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if code not in (204, 304):
            self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def file(self, name):
        with open(os.path.join(root, name), "rb") as f:
            return f.read()

    def do_GET(self):
        path = self.path
        if "://" in path:  # the absolute form, as Wine's WinHTTP sends it through a tunnel
            path = "/" + path.split("://", 1)[1].partition("/")[2]
        parts = path.lstrip("/").split("/") + [""]
        kind, arg, rest = parts[0], parts[1], "/".join(parts[2:-1])
        if kind == "files" and rest:  # a file in a folder of the host: /files/nightly/NAME
            arg = arg + "/" + rest
        if kind == "files":
            with lock:
                served[arg] = served.get(arg, 0) + 1
            body = self.file(arg)
            hold = os.path.join(root, arg + ".hold")
            if not os.path.exists(hold):
                self.reply(200, body)
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            deadline = time.monotonic() + 120
            while os.path.exists(hold) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.wfile.write(body[len(body) // 2 :])
            self.wfile.flush()
        elif kind == "redirect":
            n = int(arg)
            target = "/files/" + rest if n == 1 else "/redirect/%d/%s" % (n - 1, rest)
            self.reply(302, b"moved", headers=[("Location", target)])
        elif kind == "status":
            code = int(arg)
            self.reply(code, b"" if code in (204, 304) else b"status body")
        elif kind == "truncated":
            body = self.file(arg)
            self.reply(200, body[: len(body) // 2], length=len(body))
            self.close_connection = True
        elif kind == "stall-body":
            body = self.file(arg)
            self.reply(200, body[:10], length=len(body))
            time.sleep(60)
        elif kind == "stall-head":
            time.sleep(60)
        elif kind == "slow":
            body = self.file(rest)
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            step = max(1, -(-len(body) // 10))
            for start in range(0, len(body), step):
                time.sleep(int(arg) / 1000)
                self.wfile.write(body[start : start + step])
                self.wfile.flush()
        elif kind == "unsized":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(self.file(arg))
            self.wfile.flush()
            self.close_connection = True
        elif kind == "echo":
            text = "User-Agent: %s\nAccept: %s\n" % (self.headers.get("User-Agent"), self.headers.get("Accept"))
            self.reply(200, text.encode())
        elif kind == "count":
            with lock:
                self.reply(200, str(served.get(arg, 0)).encode())
        else:
            self.reply(404, b"no such route")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that reject the certificate or give up are expected


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = Server(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)

    def stop_when_orphaned():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=stop_when_orphaned, daemon=True).start()
    threading.Timer(600, lambda: os._exit(0)).start()
    server.serve_forever()


main()
