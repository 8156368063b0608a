#!/usr/bin/env python3
"""The sandbox's download host and project website, on two loopback ports.

Download host: the demo game data as three parts cut from one generated ZIP, answered as a real host
answers (Content-Length, HEAD, single byte ranges) and paced so the launcher's progress can be
watched; /latest.json announces a newer Android build with patch notes.
Website: /calendar/calendar-data.json (50 weeks), /calendar/art/NAME.webp (drawn by art_gen), and
small pages for /download/ and the launcher's other links.

usage: hosts.py serve --data DIR --download-port P --website-port Q [--size-mb N] [--pace-mb-s R]
                      [--busy SECONDS] [--art-gen PATH] [--ready FILE] [--log FILE] [--parent PID]
       hosts.py verify --data DIR CONTENTS_DIR
The generated data is kept in DIR and made again only when the size asked for changes. Port 0 takes
a free port; the ready file then names the addresses. Exit status 3 when a port is taken.
--busy SECONDS plays a host under load: the first GET of each part is answered 503 with
"Retry-After: SECONDS", so the launcher's wait for a busy host can be watched.
"""

import argparse
import errno
import html
import json
import os
import random
import re
import signal
import subprocess
import sys
import threading
import time
import zipfile
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PART_NAMES = [f"ORVEL-MIXAL-game-data-v1.zip.{i:03d}" for i in (1, 2, 3)]
# The product's parts are 1.6, 1.6 and 1.35 GB; the demo's are cut in the same proportions.
PART_SHARES = [1_600_000_000, 1_600_000_000, 1_348_400_000]
INSTALLED_MARKER = "contents/manifest/version_android_zip.manifestenc"
GENERATOR_VERSION = 1
MIB = 1 << 20
SEND_PIECE = 256 * 1024

RELEASE = {
    "version": "1.9.70",
    "versionCode": 19070,
    "notes": "\n".join([
        "Sandbox release: served by tools/sandbox on this machine",
        "Verdance Chronicle chapter 7 with 12 new story quests",
        "New scouts: [S] Elsa, Frostveil Duelist and [A] Nayla, Verdant Skyrunner",
        "Ring abilities can be re-rolled with Vigil Keys",
        "Home outfits: the Ember Festival set",
        "",
        "Fixed: a crash when skipping the intro at 3840 x 2160",
        "Fixed: FSR 1.0 looked soft at 67% render scale",
    ]),
}


# --- demo game data ---------------------------------------------------------------------------------

def _text_base(rng):
    """About 2 MB of table-like JSON lines that deflate at about 4 : 1, as the game's tables do."""
    words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(3, 10)))
             for _ in range(3000)]
    lines = []
    size = 0
    while size < 2 * MIB:
        line = json.dumps({"id": rng.randrange(1_000_000), "key": f"{rng.choice(words)}_{rng.choice(words)}",
                           "level": rng.randrange(90), "rate": round(rng.random(), 5), "tag": rng.choice(words)})
        lines.append(line)
        size += len(line) + 1
    return ("\n".join(lines) + "\n").encode()


def _plan(total):
    """(name, kind, size) of every file: a few large bundles, many small files; text deflated."""
    rng = random.Random(20240611)
    plan = []

    def spread(prefix, count, share, kind, ext):
        budget = int(total * share)
        weights = [rng.uniform(0.3, 1.7) for _ in range(count)]
        scale = budget / sum(weights)
        for i, w in enumerate(weights):
            plan.append((f"{prefix}_{i:03d}{ext}", kind, max(64, int(w * scale))))

    spread("contents/bundles/bundle", 6, 0.60, "noise", ".unity3d")
    spread("contents/audio/bgm", 14, 0.14, "noise", ".ogg")
    spread("contents/textures/atlas", 120, 0.12, "noise", ".astc")
    spread("contents/tables/table", 80, 0.08, "text", ".json")
    for lang in ("en", "ja", "ko", "de"):
        spread(f"contents/text/{lang}/strings", 15, 0.0075, "text", ".txt")
    spread("contents/shaders/shader", 30, 0.02, "text", ".bin")
    plan.append(("contents/manifest/asset_index.json", "text", 64 * 1024))
    # Last, as in the product's archive: its presence says the install is complete.
    plan.append((INSTALLED_MARKER, "noise", 2048))
    return plan


def _file_bytes(kind, size, rng, base):
    if kind == "noise":
        return rng.randbytes(size)
    start = rng.randrange(len(base))
    out = bytearray()
    while len(out) < size:
        out += base[start:start + size - len(out)]
        start = 0
    return bytes(out)


def ensure_game_data(folder, size_mb, log):
    """The demo ZIP in `folder`, made when missing or of another size; its path and part bounds."""
    zip_path = os.path.join(folder, "game-data.zip")
    stamp_path = os.path.join(folder, "game-data.json")
    wanted = {"generator": GENERATOR_VERSION, "size_mb": size_mb}
    try:
        with open(stamp_path) as f:
            stamp = json.load(f)
        if {k: stamp.get(k) for k in wanted} == wanted and os.path.getsize(zip_path) == stamp["zip_size"]:
            return zip_path, part_bounds(stamp["zip_size"])
    except (OSError, ValueError, KeyError):
        pass

    log(f"generating {size_mb} MB of demo game data in {folder} ...")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(size_mb)
    base = _text_base(random.Random(7))
    temp = zip_path + ".tmp"
    folders = set()
    with zipfile.ZipFile(temp, "w") as zf:
        for name, kind, size in _plan(size_mb * MIB):
            parts = name.split("/")
            for depth in range(1, len(parts)):
                entry = "/".join(parts[:depth]) + "/"
                if entry not in folders:
                    folders.add(entry)
                    zf.writestr(zipfile.ZipInfo(entry, date_time=(2024, 6, 11, 12, 0, 0)), b"")
            info = zipfile.ZipInfo(name, date_time=(2024, 6, 11, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED if kind == "text" else zipfile.ZIP_STORED
            zf.writestr(info, _file_bytes(kind, size, rng, base), compresslevel=6)
    os.replace(temp, zip_path)
    zip_size = os.path.getsize(zip_path)
    with open(stamp_path, "w") as f:
        json.dump(dict(wanted, zip_size=zip_size), f)
    log(f"demo game data ready: {zip_size} bytes")
    return zip_path, part_bounds(zip_size)


def part_bounds(zip_size):
    """[(start, end)) of each part in the ZIP."""
    total = sum(PART_SHARES)
    cuts = [0]
    for share in PART_SHARES[:-1]:
        cuts.append(cuts[-1] + zip_size * share // total)
    cuts.append(zip_size)
    return list(zip(cuts, cuts[1:]))


def verify(folder, contents):
    """Every file of the demo ZIP is in `contents` with its bytes (names without "contents/")."""
    bad = 0
    with zipfile.ZipFile(os.path.join(folder, "game-data.zip")) as zf:
        for info in zf.infolist():
            if info.is_dir():
                continue
            path = os.path.join(contents, info.filename[len("contents/"):])
            crc = 0
            try:
                with open(path, "rb") as f:
                    while chunk := f.read(MIB):
                        crc = zlib.crc32(chunk, crc)
                size = os.path.getsize(path)
            except OSError as e:
                print(f"missing {path}: {e}")
                bad += 1
                continue
            if size != info.file_size or crc != info.CRC:
                print(f"differs: {path}")
                bad += 1
    return bad == 0


# --- the calendar -----------------------------------------------------------------------------------

CHARACTERS = [
    ("Mira", "A", "Tideglass Oracle"), ("Tovan", "A", "Ember Lancer"), ("Elsa", "S", "Frostveil Duelist"),
    ("Rovik", "S", "Iron Choir Sentinel"), ("Nayla", "A", "Verdant Skyrunner"), ("Kesh", "B", "Dune Cartographer"),
    ("Ilyra", "S", "Starlit Archivist"), ("Doran", "B", "Clockwork Tinker"), ("Sefa", "A", "Harbor Warden"),
    ("Vael", "S", "Seventh Tide Regent"), ("Orrin", "A", "Lantern Monk"), ("Quill", "B", "Wandering Scribe"),
]
EVENTS = [
    ("Verdance Chronicle: Chapter {n}", "Story"), ("Tideglass Regatta", "Limited"), ("Double Drop Weekend", "Bonus"),
    ("Guild Siege: Iron Choir Keep", "PvP"), ("Imaginarium Expedition", "Co-op"), ("Ember Festival Night Market", "Limited"),
    ("Skyrunner Time Trial", "Challenge"), ("Archive Restoration", None),
]


def calendar_document():
    """50 weeks: a main scout every other week, pick-ups and weapon banners in some, events in many."""
    banners, events = [], []
    banner_id, event_id, chapter = 1000, 1, 1

    def featured(i):
        name, rarity, _ = CHARACTERS[i % len(CHARACTERS)]
        return f"[{rarity}] {name}"

    for week in range(1, 51):
        if week % 2 == 1:
            i = week // 2
            name, _, epithet = CHARACTERS[i % len(CHARACTERS)]
            banner = {"id": banner_id, "kind": "character", "role": "main", "week": week,
                      "title": f"{epithet}: {name}'s Debut", "featured": [featured(i)],
                      "art": f"w{week:02d}_{name.lower()}_main"}
            if week == 37:
                del banner["title"]  # shown as "Untitled Scout"
            if week == 49:
                del banner["art"]  # shown as "NO ARTWORK"
            banners.append(banner)
            banner_id += 1
        if week % 3 == 0:
            for k in range(1 if week % 2 else 2):
                picks = [featured(week + k * 3 + j) for j in range(2 + (week + k) % 3)]
                banner = {"id": banner_id, "kind": "character", "role": "pickup", "week": week,
                          "title": f"Resonance Pick-Up {'AB'[k]}", "featured": picks,
                          "art": f"w{week:02d}_pickup_{'ab'[k]}"}
                if week == 27:
                    banner["featured"] = None
                banners.append(banner)
                banner_id += 1
        if week % 5 == 0:
            banners.append({"id": banner_id, "kind": "weapon", "role": "main", "week": week,
                            "title": "Armory Spotlight", "featured": ["Tidecaller Staff", "Ember Pike"],
                            "art": f"w{week:02d}_armory"})
            banner_id += 1
        if week % 4 in (1, 2):
            count = 1 + (week % 7 == 1) + (week % 11 == 2)
            for k in range(count):
                title, label = EVENTS[(week + k * 3) % len(EVENTS)]
                if "{n}" in title:
                    title = title.format(n=chapter)
                    chapter += 1
                event = {"id": event_id, "name": title, "week": week}
                if label:
                    event["label"] = label
                events.append(event)
                event_id += 1
    return {"weeks": 50, "banners": banners, "events": events}


def ensure_site(folder, art_gen, log):
    """The calendar document and its art under `folder`; art only when art_gen is at hand."""
    calendar = os.path.join(folder, "calendar")
    art_dir = os.path.join(calendar, "art")
    os.makedirs(art_dir, exist_ok=True)
    document = calendar_document()
    with open(os.path.join(calendar, "calendar-data.json"), "w") as f:
        json.dump(document, f, indent=2, ensure_ascii=False)
    names = sorted({b["art"] for b in document["banners"] if b.get("art")})
    missing = [n for n in names if not os.path.isfile(os.path.join(art_dir, n + ".webp"))]
    if missing and art_gen:
        log(f"drawing {len(missing)} banner pictures ...")
        subprocess.run([art_gen, "--banner-art", art_dir, *missing], check=False)
    elif missing:
        log("no art_gen given: the calendar's banner art is not served")


# --- serving ----------------------------------------------------------------------------------------

class Pacer:
    """One line rate for every connection of a host, as a real uplink has."""

    def __init__(self, bytes_per_second):
        self.rate = bytes_per_second
        self.lock = threading.Lock()
        self.next = time.monotonic()

    def wait(self, n):
        if self.rate <= 0:
            return
        with self.lock:
            now = time.monotonic()
            start = max(self.next, now)
            self.next = start + n / self.rate
        if start > now:
            time.sleep(start - now)


def parse_range(header, size):
    """(start, end inclusive) of a single byte range; "unsatisfiable"; or None to send the whole file
    (no range, several ranges or a malformed one, which a host may ignore)."""
    m = re.fullmatch(r"\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*", header or "")
    if not m or (not m[1] and not m[2]):
        return None
    if not m[1]:
        suffix = int(m[2])
        return (max(0, size - suffix), size - 1) if suffix > 0 and size > 0 else "unsatisfiable"
    start = int(m[1])
    if m[2] and int(m[2]) < start:
        return None
    if start >= size:
        return "unsatisfiable"
    return start, min(int(m[2]) if m[2] else size - 1, size - 1)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "orvel-sandbox"

    def do_HEAD(self):
        self.answer(with_body=False)

    def do_GET(self):
        self.answer(with_body=True)

    def answer(self, with_body):
        path = self.path.split("?", 1)[0]
        route = self.server.route(path)
        try:
            if route is None:
                self.send_small(404, "text/plain; charset=utf-8", b"not found\n", with_body)
            else:
                route(self, with_body)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True  # the launcher paused or went away

    def send_small(self, status, content_type, body, with_body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if with_body:
            self.wfile.write(body)

    def send_file_span(self, path, start, end, with_body, content_type="application/octet-stream"):
        """[start, end) of a file as the whole resource, honouring a single Range."""
        size = end - start
        asked = parse_range(self.headers.get("Range"), size)
        if asked == "unsatisfiable":
            self.send_response(416)
            self.send_header("Content-Range", f"bytes */{size}")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        first, last = (0, size - 1) if asked is None else asked
        self.send_response(200 if asked is None else 206)
        self.send_header("Content-Type", content_type)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(last - first + 1))
        if asked is not None:
            self.send_header("Content-Range", f"bytes {first}-{last}/{size}")
        self.end_headers()
        if not with_body:
            return
        with open(path, "rb") as f:
            f.seek(start + first)
            left = last - first + 1
            while left > 0:
                n = min(SEND_PIECE, left)
                self.server.pacer.wait(n)
                chunk = f.read(n)
                if not chunk:
                    break
                self.wfile.write(chunk)
                left -= len(chunk)

    def log_message(self, fmt, *args):
        self.server.log(f"{self.server.name}: {self.address_string()} {fmt % args}"
                        f"  range={self.headers.get('Range', '-') if self.headers else '-'}")


class PortTaken(Exception):
    pass


class Host(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, name, port, routes, pacer, log):
        self.name = name
        self.routes = routes
        self.pacer = pacer
        self.log = log
        super().__init__(("127.0.0.1", port), Handler)

    @classmethod
    def bind(cls, name, port, pacer, log):
        try:
            return cls(name, port, [], pacer, log)
        except OSError as e:
            if e.errno == errno.EADDRINUSE:
                raise PortTaken(f"127.0.0.1:{port} ({name}) is taken: does another sandbox run?") from e
            raise

    def route(self, path):
        for pattern, target in self.routes:
            m = re.fullmatch(pattern, path)
            if m:
                return lambda handler, with_body: target(handler, with_body, *m.groups())
        return None

    @property
    def base_url(self):
        return f"http://127.0.0.1:{self.server_address[1]}"


def page(title, body_html):
    return f"""<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>{html.escape(title)}</title>
<style>body{{background:#090f1a;color:#f2f7ff;font:16px/1.5 sans-serif;max-width:760px;margin:48px auto;padding:0 16px}}
h1{{color:#2ce5d4;letter-spacing:.05em}}a{{color:#f5c451}}code{{color:#78f8f0}}li{{margin:4px 0}}</style></head>
<body><h1>{html.escape(title)}</h1>{body_html}</body></html>
""".encode()


def make_hosts(args, log):
    # Bound first: a taken port is known at once, before any data is made.
    download = Host.bind("download host", args.download_port, Pacer(args.pace_mb_s * MIB), log)
    website = Host.bind("website", args.website_port, Pacer(0), log)
    data_dir = os.path.abspath(args.data)
    zip_path, bounds = ensure_game_data(os.path.join(data_dir, "game-data"), args.size_mb, log)
    site_dir = os.path.join(data_dir, "site")
    ensure_site(site_dir, args.art_gen, log)

    busy_told = set()
    busy_lock = threading.Lock()

    def part(handler, with_body, name):
        if args.busy is not None and with_body:
            with busy_lock:
                first = name not in busy_told
                busy_told.add(name)
            if first:
                handler.send_response(503)
                handler.send_header("Retry-After", str(args.busy))
                handler.send_header("Content-Type", "text/plain; charset=utf-8")
                body = b"busy: try again later\n"
                handler.send_header("Content-Length", str(len(body)))
                handler.end_headers()
                handler.wfile.write(body)
                return
        start, end = bounds[PART_NAMES.index(name)]
        handler.send_file_span(zip_path, start, end, with_body)

    def static(relative, content_type):
        def serve(handler, with_body, *names):
            path = os.path.join(site_dir, relative.format(*names))
            if not os.path.isfile(path):
                return handler.send_small(404, "text/plain; charset=utf-8", b"not found\n", with_body)
            with open(path, "rb") as f:
                handler.send_small(200, content_type, f.read(), with_body)
        return serve

    def fixed(content_type, make_body):
        return lambda handler, with_body: handler.send_small(200, content_type, make_body(), with_body)

    def latest():
        release = dict(RELEASE, url=website.base_url + "/download/")
        return json.dumps({"android": release}, indent=2).encode()

    def download_page():
        parts = "".join(f'<li><a href="{download.base_url}/data/android/v1/{n}">{n}</a> '
                        f"({(e - s) / MIB:.1f} MB)</li>" for n, (s, e) in zip(PART_NAMES, bounds))
        notes = "".join(f"<li>{html.escape(line)}</li>" for line in RELEASE["notes"].splitlines() if line.strip())
        return page("ORVEL:MIXAL downloads (sandbox)",
                    f"<p>Android build <code>{RELEASE['version']}</code> "
                    f"(version code {RELEASE['versionCode']}).</p><ul>{notes}</ul>"
                    f"<h2>Game data</h2><ul>{parts}</ul>"
                    "<p>The launcher downloads, joins and installs these parts by itself.</p>")

    def home():
        return page("ORVEL:MIXAL (sandbox website)",
                    "<p>This page is served by <code>tools/sandbox</code> for the launcher's sandbox.</p><ul>"
                    '<li><a href="/download/">Downloads and patch notes</a></li>'
                    '<li><a href="/calendar/calendar-data.json">Banner calendar data</a></li>'
                    '<li><a href="/saves/">Cloud saves</a></li><li><a href="/community/">Community</a></li></ul>')

    download.routes = [
        (r"/data/android/v1/(" + "|".join(re.escape(n) for n in PART_NAMES) + ")", part),
        (r"/latest\.json", fixed("application/json", latest)),
    ]
    website.routes = [
        (r"/calendar/calendar-data\.json", static("calendar/calendar-data.json", "application/json")),
        (r"/calendar/art/([a-z0-9_-]+)\.webp", static("calendar/art/{}.webp", "image/webp")),
        (r"/download/?", fixed("text/html; charset=utf-8", download_page)),
        (r"/saves/?", fixed("text/html; charset=utf-8",
                            lambda: page("Cloud saves (sandbox)", "<p>No cloud saves in the sandbox.</p>"))),
        (r"/community/?", fixed("text/html; charset=utf-8",
                                lambda: page("Community (sandbox)", "<p>The community invite lands here.</p>"))),
        (r"/", fixed("text/html; charset=utf-8", home)),
    ]
    return download, website


def serve(args):
    os.makedirs(args.data, exist_ok=True)
    log_file = open(args.log, "a", buffering=1) if args.log else sys.stderr
    log_lock = threading.Lock()

    def log(line):
        with log_lock:
            now = time.time()
            log_file.write(f"{time.strftime('%H:%M:%S', time.localtime(now))}.{int(now * 1000) % 1000:03d} {line}\n")
        if args.log and not line.startswith(("download host:", "website:")):
            print(f"sandbox: {line}", flush=True)

    try:
        download, website = make_hosts(args, log)
    except PortTaken as e:
        print(f"sandbox: {e}", file=sys.stderr)
        return 3
    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())
    for host in (download, website):
        threading.Thread(target=host.serve_forever, daemon=True).start()
    if args.ready:
        temp = args.ready + ".tmp"
        with open(temp, "w") as f:
            f.write(f"download {download.base_url}\nwebsite {website.base_url}\n")
        os.replace(temp, args.ready)
    log(f"download host {download.base_url}, website {website.base_url}, pace {args.pace_mb_s} MB/s"
        + (f", busy {args.busy} s for the first request of each part" if args.busy is not None else ""))
    while not stop.wait(1.0):
        if args.parent and not _alive(args.parent):
            break
    for host in (download, website):
        host.shutdown()
        host.server_close()
    return 0


def _alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def main():
    parser = argparse.ArgumentParser(description="The sandbox's download host and website.")
    sub = parser.add_subparsers(dest="command", required=True)
    s = sub.add_parser("serve")
    s.add_argument("--data", required=True, help="folder for the generated game data and site")
    s.add_argument("--download-port", type=int, required=True)
    s.add_argument("--website-port", type=int, required=True)
    s.add_argument("--size-mb", type=int, default=200, help="size of the demo game data (default 200)")
    s.add_argument("--pace-mb-s", type=float, default=40, help="download pace in MB/s, 0 for none (default 40)")
    s.add_argument("--busy", type=int, metavar="SECONDS",
                   help="answer the first GET of each part 503 with Retry-After: SECONDS")
    s.add_argument("--art-gen", help="the art_gen program, to draw the banner art")
    s.add_argument("--ready", help="file written once both hosts listen")
    s.add_argument("--log", help="request log (default: standard error)")
    s.add_argument("--parent", type=int, help="stop when this process has ended")
    v = sub.add_parser("verify")
    v.add_argument("--data", required=True)
    v.add_argument("contents")
    args = parser.parse_args()
    if args.command == "verify":
        return 0 if verify(os.path.join(args.data, "game-data"), args.contents) else 1
    if args.size_mb < 4:
        parser.error("--size-mb must be at least 4")
    if args.busy is not None and args.busy < 0:
        parser.error("--busy must be 0 or more seconds")
    return serve(args)


if __name__ == "__main__":
    sys.exit(main())
