#!/usr/bin/env python3
"""A local RFC 3161 time-stamping authority for tests: answers each POSTed
time-stamp query with `openssl ts -reply` under the test identity of
make_signing_identity.sh. Listens on 127.0.0.1 at a free port and writes the
port to PORT-FILE once it accepts connections.

    tsa_responder.py IDENTITY-DIR PORT-FILE
"""

import http.server
import pathlib
import subprocess
import sys
import tempfile

IDENTITY = pathlib.Path(sys.argv[1]).resolve()


class TimeStamps(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as scratch:
            query_file = pathlib.Path(scratch) / "query.tsq"
            query_file.write_bytes(query)
            reply = subprocess.run(["openssl", "ts", "-reply", "-config", str(IDENTITY / "tsa.cnf"),
                                    "-queryfile", str(query_file), "-section", "tsa_config"],
                                   capture_output=True)
        if reply.returncode != 0 or self.headers.get("Content-Type") != "application/timestamp-query":
            self.send_error(400, "not a time-stamp query")
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)

    def log_message(self, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), TimeStamps)
    pathlib.Path(sys.argv[2]).write_text(f"{server.server_port}\n")
    server.serve_forever()


if __name__ == "__main__":
    main()
