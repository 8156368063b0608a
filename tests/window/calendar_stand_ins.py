#!/usr/bin/env python3
"""Stand-ins for the calendar's two outside services, for the real-window test.

  calendar_stand_ins.py site DIR PORT WORK    the website: serves the files under DIR
  calendar_stand_ins.py bridge PORT WORK      the bridge server's calendar operations

Each appends one line per request to WORK/<mode>.log ("GET /path" or "POST /path BODY") and
creates WORK/<mode>.ready once it listens. Exit status 3: the port is taken.
"""
import http.server
import json
import os
import sys


class Logged(http.server.SimpleHTTPRequestHandler):
    log_path = ""

    def record(self, line):
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(line + "\n")

    def log_message(self, *args):
        pass


class Site(Logged):
    def do_GET(self):
        self.record("GET " + self.path)
        super().do_GET()


class Bridge(Logged):
    weeks = {"week": 5, "bannerWeek": 4}

    def reply(self, body):
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.record("GET " + self.path)
        if self.path != "/mixal/calendar":
            self.send_error(404)
            return
        self.reply({"access": Bridge.weeks})

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
        self.record("POST " + self.path + " " + body)
        if self.path != "/mixal/calendar/move":
            self.send_error(404)
            return
        move = json.loads(body)
        if move["lane"] in ("event", "both"):
            Bridge.weeks["week"] = move["week"]
        if move["lane"] in ("banner", "both"):
            Bridge.weeks["bannerWeek"] = move["week"]
        self.reply({"access": Bridge.weeks})


def main():
    mode = sys.argv[1]
    if mode == "site":
        directory, port, work = sys.argv[2], int(sys.argv[3]), sys.argv[4]
        handler = lambda *a, **k: Site(*a, directory=directory, **k)
        serve_class = Site
    else:
        port, work = int(sys.argv[2]), sys.argv[3]
        handler = Bridge
        serve_class = Bridge
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError:
        sys.exit(3)
    serve_class.log_path = os.path.join(work, mode + ".log")
    open(os.path.join(work, mode + ".ready"), "w").close()
    server.serve_forever()


if __name__ == "__main__":
    main()
