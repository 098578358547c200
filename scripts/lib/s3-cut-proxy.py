#!/usr/bin/env python3
"""A TCP relay between orlix-publish and radosgw on 127.0.0.1 that breaks
uploads on cue, for the S3 stage (scripts/test-stages/74-publish-s3.sh).

    s3-cut-proxy.py UPSTREAM_PORT CONTROL_DIR

Prints the port it listens on, then relays every connection to the upstream
port. Files in CONTROL_DIR steer it:
  cut-after   holds N: the connection whose request uploads a part
              ("partNumber=") while more than N part bytes in all have
              passed is closed in mid-body, once; the file is then removed
              and "cut" written.
  gate        while it exists, a request that PUTs an archive ("/windows/")
              waits before it is relayed, and "held" is written.
"""

import os
import socket
import sys
import threading
import time

upstream_port = int(sys.argv[1])
control = sys.argv[2]
part_bytes = 0
lock = threading.Lock()


def control_file(name):
    return os.path.join(control, name)


def pump(source, sink, on_data=None):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            if on_data and not on_data(data):
                break
            sink.sendall(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(client):
    global part_bytes
    first = client.recv(65536)
    request_line = first.split(b"\r\n", 1)[0]
    if b"/windows/" in request_line and request_line.startswith(b"PUT "):
        while os.path.exists(control_file("gate")):
            open(control_file("held"), "w").close()
            time.sleep(0.05)
    upstream = socket.create_connection(("127.0.0.1", upstream_port))
    is_part = b"partNumber=" in request_line

    def count(data):
        global part_bytes
        if not is_part:
            return True
        with lock:
            part_bytes += len(data)
            path = control_file("cut-after")
            if os.path.exists(path) and part_bytes > int(open(path).read()):
                os.remove(path)
                open(control_file("cut"), "w").close()
                return False
        return True

    if not count(first):
        client.close()
        upstream.close()
        return
    upstream.sendall(first)
    back = threading.Thread(target=pump, args=(upstream, client), daemon=True)
    back.start()
    pump(client, upstream, count)
    back.join()
    client.close()
    upstream.close()


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print(listener.getsockname()[1], flush=True)
while True:
    connection, _ = listener.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
