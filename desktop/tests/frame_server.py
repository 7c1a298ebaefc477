#!/usr/bin/env python3
"""The integration tests' own loopback server: serves the frame page and logs every report it gets.

    frame_server.py PORT PAGE LOG   (PORT 0: a free port, named on standard output)
"""
import http.server
import sys
import urllib.parse

port, page, log_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path == "/frame.html":
            body = open(page, "rb").read()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if path == "/report":
            with open(log_path, "a") as log:
                log.write(urllib.parse.unquote(query) + "\n")
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", port), Handler)
# With port 0 the system picks one: the line "listening PORT" says which.
print("listening", server.server_address[1], flush=True)
server.serve_forever()
