#!/usr/bin/env python3
"""Serves hostile catalogues over HTTPS on 127.0.0.1 for bench/hostile/run.sh.

    serve.py CERT KEY PORT_FILE

Paths (each a 'version-history.json' below its own root, so the launcher's
ORLIX_CONTENT_URL can point at one of them):
  /wide-chunked/     60 MB of valid steps, chunked (no Content-Length)
  /wide-length/      the same with its Content-Length
  /deep-chunked/     60 MB of '[' , chunked
  /deep-length/      the same with its Content-Length
  /fits/             15 MB of valid steps (under the 16 MiB cap), with its length
  /wide-object-*/    one object of 1.3 million members, just under 16 MiB
  /long-string-*/    one member holding a string of just under 16 MiB

and account replies to POST <root>/auth/sign-in, just under the 1 MiB cap:
  /account-wide/     one object of 80,000 members
  /account-long/     an "error" member holding a string of 1 MiB
"""
import http.server
import ssl
import sys

SIZE = 60 * 1000 * 1000
STEP = b'{"version":"1.0.0","type":"patch","previousVersion":"0.9.0"},'
HEAD = b'{"latestVersion":"1.0.0","currentBase":"1.0.0","versions":['
TAIL = b'{"version":"1.0.0","type":"base"}]}'


def wide(size):
    count = (size - len(HEAD) - len(TAIL)) // len(STEP)
    return HEAD + STEP * count + TAIL


CATALOGUE_CAP = 16 * 1024 * 1024
ACCOUNT_CAP = 1024 * 1024


def wide_object(cap):
    member = 13  # '"k0000000":0,'
    count = (cap - 2) // member
    return b"{" + b",".join(b'"k%07d":0' % i for i in range(count)) + b"}"


def long_string(cap, name, tail):
    head = b'{"%s":"' % name
    return head + b"x" * (cap - len(head) - len(tail) - 2) + b'"' + tail + b"}"


BODIES = {
    "wide": wide(SIZE),
    "deep": b"[" * SIZE,
    "fits": wide(15 * 1000 * 1000),
    "wide-object": wide_object(CATALOGUE_CAP),
    "long-string": long_string(CATALOGUE_CAP, b"note", b',"latestVersion":"1.0.0","currentBase":"1.0.0","versions":[]'),
}
ACCOUNT_BODIES = {
    "account-wide": wide_object(ACCOUNT_CAP),
    "account-long": long_string(ACCOUNT_CAP, b"error", b""),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        root, _, rest = self.path.strip("/").partition("/")
        body = ACCOUNT_BODIES.get(root)
        if body is None or rest != "auth/sign-in":
            self.send_error(404)
            return
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.send(body, "length")

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        if len(parts) != 2 or parts[1] != "version-history.json":
            self.send_error(404)
            return
        kind, framing = parts[0], "length"
        for suffix in ("-chunked", "-length"):
            if kind.endswith(suffix):
                kind, framing = kind[:-len(suffix)], suffix[1:]
        body = BODIES.get(kind)
        if body is None:
            self.send_error(404)
            return
        self.send(body, framing)

    def send(self, body, framing):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        try:
            if framing == "chunked":
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                step = 256 * 1024
                for at in range(0, len(body), step):
                    piece = body[at:at + step]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
            else:
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass  # the launcher stopped reading: that is the point


def main():
    cert, key, port_file = sys.argv[1:4]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(port_file, "w") as out:
        out.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
