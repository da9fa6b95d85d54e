#!/usr/bin/env python3
"""A network camera on 127.0.0.1 for checks of the real program.

Serves "/config", "/streamJpg/2" (the live picture) and "/streamJpg/0" (the
still) over HTTP on the given port and announces itself with a datagram to
127.0.0.1 on the announcement port every 300 ms, as a camera on the network
does. Each request path is written as one line to the request log.

Usage: xnetcamera.py <http port> <announcement port> <live jpeg> <still jpeg> <request log>
"""
import http.server
import socket
import sys
import threading
import time

http_port, udp_port = int(sys.argv[1]), int(sys.argv[2])
live = open(sys.argv[3], "rb").read()
still = open(sys.argv[4], "rb").read()
request_log = sys.argv[5]
CONFIG = (b'{"Stream":{"main":{"resolution":{"value":"1920x1080@30","options":[]}},'
          b'"sub":{"resolution":{"value":"640x480@15"}}}}')


class Camera(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(request_log, "a") as f:
            f.write(self.path + "\n")
        body = {"/config": CONFIG, "/streamJpg/2": live, "/streamJpg/0": still}.get(self.path)
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/json" if self.path == "/config" else "image/jpeg")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def announce():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    # Bounded: about ten minutes at most.
    for _ in range(2000):
        s.sendto(b"KXCAM", ("127.0.0.1", udp_port))
        time.sleep(0.3)


threading.Thread(target=announce, daemon=True).start()
server = http.server.ThreadingHTTPServer(("127.0.0.1", http_port), Camera)
server.serve_forever()
