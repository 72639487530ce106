#!/usr/bin/env python3
"""A small HTTP server for the tests of the update checker and the import-file
downloader. It listens on 127.0.0.1 on a free port, prints "PORT <n>" once it
is ready, and answers from a routes file that the test writes (and may rewrite
while the server runs):

    {"/path?query": {"status": 200, "body": "text"}}
    {"/path": {"file": "/abs/file"}}                    body from a file
    {"/old": {"status": 302, "location": "/new"}}       a redirect
    {"/slow": {"file": "...", "chunk": 1024, "chunk_delay": 0.5}}  a slow body
    {"/cut": {"body": "...", "truncate": true}}         half the body, then hang up

Unknown paths get 404. Every request is appended to the requests file, one
JSON object a line (path and headers), so tests can see what was asked.
"""
import argparse
import http.server
import json
import socketserver
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(self.server.requests_file, "a") as log:
            log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
        try:
            with open(self.server.routes_file) as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path)
        if route is None:
            self.answer(404, b"not found")
            return
        status = route.get("status", 200)
        if "file" in route:
            with open(route["file"], "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode("latin-1")
        headers = dict(route.get("headers", {}))
        if "location" in route:
            headers["Location"] = route["location"]
        time.sleep(route.get("delay", 0))
        self.send_response(status)
        if not route.get("no_length"):
            self.send_header("Content-Length", str(len(body)))
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        chunk = route.get("chunk", 0)
        try:
            if route.get("truncate"):
                # Announce the whole body, send half of it, hang up.
                self.wfile.write(body[:len(body) // 2])
            elif chunk:
                for start in range(0, len(body), chunk):
                    self.wfile.write(body[start:start + chunk])
                    self.wfile.flush()
                    time.sleep(route.get("chunk_delay", 0))
            else:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("routes", help="JSON routes file")
    parser.add_argument("requests", help="file that receives one line per request")
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.routes_file = args.routes
    server.requests_file = args.requests
    print("PORT %d" % server.server_address[1], flush=True)
    # The test closes our standard input when it is done; stop then.
    import threading
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
