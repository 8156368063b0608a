#!/usr/bin/env python3
"""Kill -9 at random points of the launcher's disk-writing jobs, then check what a restart finds.

Phases: the download, the first extraction (all parts on disk), Repair Game Data with the parts on
disk and without them (then it fetches byte ranges), and the settings save. The jobs run in
chaos_driver, the launcher's own job code without the window, against the sandbox's paced download
host. After every kill a new start must find:
  - the instance lock free;
  - the settings file readable, holding the values it held before or the ones being written;
  - nothing reported installed that is not: when the card would say installed, every file of the
    archive is on disk with its bytes;
and the run after a kill in a download must resume: no part that was whole is fetched again, and a
part with bytes on disk (its range map, or the file from 0 where it has none) is asked for only by
ranges that leave those bytes out, over any number of connections.
Kills follow one another in chains on the same install root; a chain ends by running the job to
its end, after which every file must match the archive.

usage: chaos.py --driver PATH [--points N] [--size-mb M] [--pace-mb-s R] [--seed S] [--work DIR]
"""

import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tools", "sandbox"))
import hosts  # noqa: E402  the sandbox's download host: its data and its part bounds

PHASES = ["download", "extraction", "repair with parts", "repair without parts", "settings save"]
CHAIN = 5  # kills on one install root before its job runs to the end


def parse_ranges(text, length):
    """The [first, end) ranges a part's map names, cut to the file's length; none for a map that
    does not read, which the launcher trusts with nothing."""
    lines = text.splitlines()
    if len(lines) < 2 or lines[0] != "orvel-part-ranges 1" or not lines[1].startswith("size "):
        return []
    ranges = []
    for line in lines[2:]:
        try:
            first, end = (int(x) for x in line.split())
        except ValueError:
            return []
        if first < length:
            ranges.append((first, min(end, length)))
    return ranges


class Run:
    """One start of the driver; optionally killed `delay` seconds after it shows one of `phases`."""

    def __init__(self, driver, args, kill_phases=(), delay=0.0):
        self.lines = []
        self.seen = {}  # phase -> when it was first shown
        self.killed_in = None
        proc = subprocess.Popen([driver, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        timer = None

        def kill():
            if proc.poll() is None:
                self.killed_in = self.phase
                proc.send_signal(signal.SIGKILL)

        for line in proc.stdout:
            line = line.rstrip("\n")
            self.lines.append(line)
            if line.startswith(("phase ", "end ")):
                self.seen.setdefault(line.split(" ", 2)[1] if line.startswith("phase ") else "end",
                                     time.monotonic())
            if line.startswith("phase ") and timer is None and line[6:] in kill_phases:
                timer = threading.Timer(delay, kill)
                timer.start()
        self.code = proc.wait()
        self.stderr = proc.stderr.read()
        if timer:
            timer.cancel()
            timer.join()
        if self.code == -signal.SIGKILL and self.killed_in is None:
            self.killed_in = self.phase

    def lasted(self, phase, until):
        """Seconds from the first showing of `phase` to that of `until` ("end" for the job's end)."""
        return self.seen[until] - self.seen[phase]

    @property
    def phase(self):
        shown = [l[6:] for l in self.lines if l.startswith("phase ")]
        return shown[-1] if shown else None

    @property
    def end(self):
        ends = [l[4:] for l in self.lines if l.startswith("end ")]
        return ends[-1] if ends else None


class Chaos:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.work = os.path.abspath(args.work)
        self.root = os.path.join(self.work, "root")
        self.tried = {p: 0 for p in PHASES}
        self.broken = {p: 0 for p in PHASES}
        self.missed = {p: 0 for p in PHASES}  # kills that came after the job had ended
        self.problems = []
        self.resumes = 0  # runs that started with part bytes on disk
        self.resume_gets = 0  # the part requests those runs made

    # --- the host ---------------------------------------------------------------------------------

    def start_host(self):
        data = os.path.join(self.work, "hosts")
        os.makedirs(data, exist_ok=True)
        ready = os.path.join(self.work, "hosts.ready")
        self.log_path = os.path.join(self.work, "requests.log")
        for path in (ready, self.log_path):
            if os.path.exists(path):
                os.remove(path)
        self.host = subprocess.Popen(
            [sys.executable, os.path.join(SOURCE, "tools", "sandbox", "hosts.py"), "serve", "--data", data,
             "--download-port", "0", "--website-port", "0", "--size-mb", str(self.args.size_mb),
             "--pace-mb-s", str(self.args.pace_mb_s), "--ready", ready, "--log", self.log_path,
             "--parent", str(os.getpid())], stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.work, "host.stderr"), "w"))  # a killed job's requests end in resets
        deadline = time.monotonic() + 600  # the first run generates the data
        while not os.path.exists(ready):
            if self.host.poll() is not None or time.monotonic() > deadline:
                sys.exit("chaos: the download host did not start")
            time.sleep(0.1)
        with open(ready) as f:
            self.base = dict(l.split() for l in f)["download"]
        self.data = os.path.join(data, "game-data")
        with zipfile.ZipFile(os.path.join(self.data, "game-data.zip")) as zf:
            # Names inside the contents folder, as the launcher installs them.
            self.entries = [(i.filename[len("contents/"):], i.file_size, i.CRC)
                            for i in zf.infolist() if not i.is_dir()]
        self.archive_state = {name: (size, crc) for name, size, crc in self.entries}
        self.before_job = None  # file states a repair started from
        zip_size = os.path.getsize(os.path.join(self.data, "game-data.zip"))
        self.bounds = hosts.part_bounds(zip_size)
        self.part_size = {n: e - s for n, (s, e) in zip(hosts.PART_NAMES, self.bounds)}
        # The three parts cut once, for the phases that start with them on disk.
        self.parts_cache = os.path.join(self.work, "parts")
        os.makedirs(self.parts_cache, exist_ok=True)
        with open(os.path.join(self.data, "game-data.zip"), "rb") as zf:
            for name, (s, e) in zip(hosts.PART_NAMES, self.bounds):
                path = os.path.join(self.parts_cache, name)
                if os.path.exists(path) and os.path.getsize(path) == e - s:
                    continue
                zf.seek(s)
                with open(path + ".tmp", "wb") as out:
                    out.write(zf.read(e - s))
                os.replace(path + ".tmp", path)

    def log_offset(self):
        return os.path.getsize(self.log_path)

    def gets_since(self, offset):
        """(part name, Range header or None) of each GET of a part after `offset` of the log."""
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            f.seek(offset)
            text = f.read()
        out = []
        for m in re.finditer(r'"GET /data/android/v1/(\S+) HTTP/[\d.]+" \d+ \S+\s+range=(\S+)', text):
            out.append((m[1], None if m[2] == "-" else m[2]))
        return out

    # --- the install root -------------------------------------------------------------------------

    def fresh_root(self, with_parts=False):
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.root)
        open(os.path.join(self.root, "build.py"), "w").close()
        paths = self.status(record=False)
        self.contents, self.downloads = paths["contents"], paths["downloads"]
        if with_parts:
            os.makedirs(self.downloads, exist_ok=True)
            for name in hosts.PART_NAMES:
                shutil.copyfile(os.path.join(self.parts_cache, name), os.path.join(self.downloads, name))

    def parts_on_disk(self):
        """What each part holds as the launcher reads it: [first, end) ranges and whether whole."""
        held = {}
        for name in hosts.PART_NAMES:
            path = os.path.join(self.downloads, name)
            length = os.path.getsize(path) if os.path.exists(path) else 0
            ranges = [(0, length)] if length else []
            try:
                with open(path + ".ranges") as f:
                    ranges = parse_ranges(f.read(), length)
            except OSError:
                pass  # no map: the file from 0, as older launchers appended
            held[name] = ranges
        return held

    def settings_dict(self):
        path = os.path.join(self.root, "launcher_config.json")
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return json.loads(f.read().decode("utf-8"))

    def file_states(self):
        """(size, CRC-32) of each archive file on disk, None where it is missing."""
        states = {}
        for name, _, _ in self.entries:
            path = os.path.join(self.contents, name)
            try:
                crc = 0
                with open(path, "rb") as f:
                    while chunk := f.read(1 << 20):
                        crc = zlib.crc32(chunk, crc)
                states[name] = (os.path.getsize(path), crc)
            except OSError:
                states[name] = None
        return states

    def files_differing(self, allowed=None):
        """Archive files whose bytes on disk are neither the archive's nor, for a file named in
        `allowed`, the state it was in before the job started."""
        bad = []
        for name, state in self.file_states().items():
            if state == self.archive_state[name]:
                continue
            if allowed is not None and state == allowed.get(name):
                continue
            bad.append(f"{name}: {'missing' if state is None else 'differs'}")
        return bad

    def files_match(self):
        bad = self.files_differing()
        for line in bad[:6]:
            print(f"chaos:   {line}")
        return not bad

    # --- the invariants ---------------------------------------------------------------------------

    def problem(self, phase, text):
        self.broken[phase] += 1
        self.problems.append(f"{phase}: {text}")
        print(f"chaos: BROKEN {phase}: {text}", flush=True)

    def status(self, record=True, phase=None):
        run = Run(self.args.driver, ["status", self.root])
        if run.code == 3:
            self.problem(phase, "the instance lock is still held after the kill")
            return None
        if run.code != 0:
            sys.exit(f"chaos: chaos_driver status failed ({run.code}): {run.stderr}")
        return dict(l.split(" ", 1) for l in run.lines)

    def check_restart(self, phase, settings_allowed):
        """What a start right after a kill finds; `settings_allowed` lists the acceptable contents."""
        found = self.status(phase=phase)
        if found is None:
            return
        if found["settings"].startswith("unreadable"):
            self.problem(phase, f"the settings file does not parse: {found['settings']}")
        else:
            held = self.settings_dict()
            if not any(held == allowed for allowed in settings_allowed):
                self.problem(phase, f"the settings hold neither the old nor the new values: {held}")
        # A repair starts from damage it did not make: until it has changed a file, the install
        # may still be shown as it was. What it must never show as installed is a file it changed
        # into anything but the archive's bytes.
        if found["card"] == "Ready" or found["installed"] == "1":
            bad = self.files_differing(self.before_job)
            for line in bad[:6]:
                print(f"chaos:   {line}")
            if bad:
                self.problem(phase, f"reported installed (card {found['card']}, installed {found['installed']}) "
                                    f"but {len(bad)} files differ from the archive")

    def check_resume(self, phase, before, offset):
        """The run after a kill in a download asks only for what was missing, on any connections."""
        gets = self.gets_since(offset)
        if any(before.values()):
            self.resumes += 1
            self.resume_gets += len(gets)
        for name, held in before.items():
            whole = self.part_size[name]
            asked = [r for n, r in gets if n == name]
            if any(s == 0 and e >= whole for s, e in held):
                if asked:
                    self.problem(phase, f"{name} was whole on disk and was fetched again ({asked[0]})")
                continue
            if not held or not asked:
                continue
            if None in asked:
                self.problem(phase, f"{name} had {sum(e - s for s, e in held)} bytes on disk and was asked "
                                    f"for without a range")
                continue
            for r in asked:
                m = re.fullmatch(r"bytes=(\d+)-(\d*)", r)
                if not m:
                    self.problem(phase, f"{name}: unexpected range {r}")
                    break
                first, end = int(m[1]), (int(m[2]) + 1 if m[2] else whole)
                again = [(s, e) for s, e in held if s < end and first < e]
                if again:
                    self.problem(phase, f"{name}: {r} asks again for bytes {again[0]} it had on disk")
                    break

    def check_finished(self, phase, run):
        if run.code != 0:
            self.problem(phase, f"the job did not end Ready after the kills: {run.end} {run.stderr[-400:]}")
            return
        found = self.status(phase=phase)
        if found and (found["card"] != "Ready" or found["installed"] != "1"):
            self.problem(phase, f"after Ready a start shows card {found['card']}, installed {found['installed']}")
        if not self.files_match():
            self.problem(phase, "after Ready the files differ from the archive")

    # --- the phases -------------------------------------------------------------------------------

    def calibrate(self):
        """One uninterrupted install and one repair each way: how long each phase runs here."""
        self.fresh_root()
        run = Run(self.args.driver, ["download", self.root, self.base])
        if run.code != 0 or not self.files_match():
            sys.exit(f"chaos: the uninterrupted install failed: {run.end} {run.stderr[-400:]}")
        self.t_download = run.lasted("Downloading", "Extracting")
        self.settings_installed = self.settings_dict()
        self.settings_not_installed = dict(self.settings_installed, game_data_installed=False)
        self.fresh_root(with_parts=True)
        run = Run(self.args.driver, ["download", self.root, self.base])
        self.t_extract = run.lasted("Extracting", "end")
        self.t_repair = {}
        for with_parts in (True, False):
            if not with_parts:
                shutil.rmtree(self.downloads, ignore_errors=True)
            self.damage()
            run = Run(self.args.driver, ["repair", self.root, self.base])
            if run.code != 0 or not self.files_match():
                sys.exit(f"chaos: the uninterrupted repair failed: {run.end}")
            self.t_repair[with_parts] = run.lasted("Repairing", "end")
        print(f"chaos: uninterrupted: download {self.t_download:.2f} s, extraction {self.t_extract:.2f} s, "
              f"repair {self.t_repair[True]:.2f} s with parts, {self.t_repair[False]:.2f} s without", flush=True)

    def damage(self):
        """Two large files cut short, one with bytes changed, a few small ones gone."""
        files = []
        for folder, _, names in os.walk(self.contents):
            files += [os.path.join(folder, n) for n in names]
        files.sort()
        large = sorted(files, key=os.path.getsize)[-6:]
        small = [f for f in files if os.path.getsize(f) < (1 << 20)]
        cut = self.rng.sample(large, 3)
        for path in cut[:2]:
            os.truncate(path, os.path.getsize(path) // self.rng.randint(2, 5))
        with open(cut[2], "r+b") as f:
            f.seek(os.path.getsize(cut[2]) // 2)
            f.write(os.urandom(4096))
        for path in self.rng.sample(small, min(8, len(small))):
            os.remove(path)

    def download_points(self):
        """Kills while parts arrive; each run after a kill must resume."""
        while self.tried["download"] < self.args.points:
            self.fresh_root()
            after_kill = False
            for _ in range(CHAIN):
                before, offset = self.parts_on_disk(), self.log_offset()
                run = Run(self.args.driver, ["download", self.root, self.base], ["Downloading"],
                          self.rng.uniform(0.02, 0.5) * self.t_download)
                if after_kill:
                    self.check_resume("download", before, offset)
                if run.killed_in is None:
                    self.missed["download"] += 1
                    break
                phase = "download" if run.killed_in == "Downloading" else "extraction"
                self.tried[phase] += 1
                self.check_restart(phase, [None, self.settings_not_installed, self.settings_installed])
                after_kill = True
            run = self.resume_to_end("download")
            self.check_finished("download", run)
            self.report_progress()

    def resume_to_end(self, phase):
        before = self.parts_on_disk()
        offset = self.log_offset()
        run = Run(self.args.driver, ["download", self.root, self.base])
        self.check_resume(phase, before, offset)
        return run

    def extraction_points(self):
        while self.tried["extraction"] < self.args.points:
            self.fresh_root(with_parts=True)
            for _ in range(CHAIN):
                run = Run(self.args.driver, ["download", self.root, self.base], ["Extracting"],
                          self.rng.uniform(0.02, 0.95) * self.t_extract)
                if run.killed_in is None:
                    self.missed["extraction"] += 1
                    break
                self.tried["extraction"] += 1
                self.check_restart("extraction", [None, self.settings_not_installed, self.settings_installed])
            run = self.resume_to_end("extraction")
            self.check_finished("extraction", run)
            self.report_progress()

    def card_action(self):
        """What the card offers after a kill: a repair killed with the parts on disk comes back as
        a paused download, which the player resumes (a repair never replaces it)."""
        found = self.status()
        return "download" if found and found["card"] == "Paused" else "repair"

    def repair_points(self, with_parts):
        phase = "repair with parts" if with_parts else "repair without parts"
        self.fresh_root(with_parts=True)
        run = Run(self.args.driver, ["download", self.root, self.base])
        if run.code != 0:
            sys.exit(f"chaos: the install before the repairs failed: {run.end}")
        if not with_parts:
            shutil.rmtree(self.downloads, ignore_errors=True)
        # How long the damage takes to repair varies with the files hit, and a repair after a kill
        # has less left to do: kills are timed by the latest runs that went to their end.
        lasted = [self.t_repair[with_parts]]
        while self.tried[phase] < self.args.points:
            self.damage()
            self.before_job = self.file_states()
            for _ in range(CHAIN):
                action = self.card_action()
                if action == "repair":
                    typical = sorted(lasted[-5:])[len(lasted[-5:]) // 2]
                    run = Run(self.args.driver, ["repair", self.root, self.base], ["Repairing"],
                              self.rng.uniform(0.02, 0.95) * typical)
                else:
                    run = Run(self.args.driver, ["download", self.root, self.base], ["Extracting"],
                              self.rng.uniform(0.02, 0.95) * self.t_extract)
                if run.code == 1 and run.end and run.end.startswith("Refused"):
                    self.problem(phase, f"after a kill the card's action ({action}) is refused: {run.end}")
                    break
                if run.killed_in is None:
                    self.missed[phase] += 1
                    if action == "repair" and run.end and "Repairing" in run.seen:
                        lasted.append(run.lasted("Repairing", "end"))
                    break
                counted = phase if run.killed_in == "Repairing" else "extraction"
                self.tried[counted] += 1
                self.check_restart(counted, [self.settings_not_installed, self.settings_installed])
            for _ in range(2):  # the card's action to the end: a resume if it offers one, the repair
                action = self.card_action()
                run = Run(self.args.driver, [action, self.root, self.base])
                if run.code != 0 or action == "repair":
                    break
            self.before_job = None
            self.check_finished(phase, run)
            self.report_progress()

    def save_points(self):
        phase = "settings save"
        self.fresh_root()
        held = None  # no file yet
        while self.tried[phase] < self.args.points:
            run = Run(self.args.driver, ["save", self.root], ["Saving"], self.rng.uniform(0.0, 0.05))
            variants = [json.loads(l[8:]) for l in run.lines if l.startswith("variant ")]
            if run.killed_in is None or len(variants) != 2:
                self.missed[phase] += 1
                continue
            self.tried[phase] += 1
            self.check_restart(phase, [held, *variants])
            held = self.settings_dict()
        self.report_progress()

    def report_progress(self):
        done = ", ".join(f"{p} {self.tried[p]}" for p in PHASES)
        print(f"chaos: points so far: {done}; broken {sum(self.broken.values())}", flush=True)

    def run(self):
        self.start_host()
        try:
            self.calibrate()
            self.download_points()
            self.extraction_points()
            self.repair_points(with_parts=True)
            self.repair_points(with_parts=False)
            self.save_points()
        finally:
            self.host.terminate()
            self.host.wait()
        print("chaos: phase                  points  invariants broken  (kills after the job had ended)")
        for p in PHASES:
            print(f"chaos: {p:<22} {self.tried[p]:>6}  {self.broken[p]:>17}  ({self.missed[p]})")
        print(f"chaos: {self.resumes} runs resumed from part bytes on disk, with {self.resume_gets} part "
              f"requests checked against what was on disk")
        for line in self.problems:
            print(f"chaos: {line}")
        return 1 if self.problems else 0


def main():
    parser = argparse.ArgumentParser(description="kill -9 at random points of the launcher's jobs")
    parser.add_argument("--driver", required=True, help="the chaos_driver program")
    parser.add_argument("--points", type=int, default=50, help="kills per phase (default 50)")
    parser.add_argument("--size-mb", type=int, default=400, help="size of the game data (default 400)")
    parser.add_argument("--pace-mb-s", type=float, default=60, help="the host's pace (default 60)")
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--work", default="build/chaos", help="working folder (default build/chaos)")
    args = parser.parse_args()
    print(f"chaos: seed {args.seed}, {args.points} points per phase, {args.size_mb} MB at "
          f"{args.pace_mb_s} MB/s", flush=True)
    return Chaos(args).run()


if __name__ == "__main__":
    sys.exit(main())
