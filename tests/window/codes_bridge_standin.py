#!/usr/bin/env python3
"""Stand-in for the bridge server's gift-code operations on 127.0.0.1:28080 (real-window test).

usage: codes_bridge_standin.py LOG_FILE READY_FILE
Writes one line per request to LOG_FILE ("GET /path" or "POST /path BODY"), creates READY_FILE once
it listens, and exits with status 3 when the port is already taken.
"""
import http.server
import json
import sys

PORT = 28080
CATALOGUE = {"presets": [
    {"id": 3, "label": "3,000 Diamond Cubes", "category": "Diamond Cubes", "amount": 3000, "rewardId": 900003},
    {"id": 7, "label": "10,000 Diamond Cubes", "category": "Diamond Cubes", "amount": 10000, "rewardId": 900007},
    {"id": 101, "label": "1,500 Mixal Points", "category": "Mixal Points", "amount": 1500, "rewardId": 900101},
    {"id": 4, "label": "50 Skip Tickets", "category": "Tickets & Items", "amount": 50, "rewardId": 900004},
]}
REPLIES = {
    "/mixal/codes/redeem": {"ok": True},
    "/mixal/codes/generate": {"ok": True, "codes": ["MXL-7Q2KD-9XWPL-33HZA-K0RTM", "MXL-B1N8F-44GUE-XX0PA-7HQWE",
                                                    "MXL-ZC5RT-0PLMN-2DX7Q-FG8A1"]},
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, line):
        with open(sys.argv[1], "a", encoding="utf-8") as log:
            log.write(line + "\n")

    def answer(self, document):
        if document is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        data = json.dumps(document).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.record(f"GET {self.path}")
        self.answer(CATALOGUE if self.path == "/mixal/codes/presets" else None)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
        self.record(f"POST {self.path} {body}")
        self.answer(REPLIES.get(self.path))


def main():
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
    except OSError:
        sys.exit(3)
    open(sys.argv[2], "w").close()
    server.serve_forever()


if __name__ == "__main__":
    main()
