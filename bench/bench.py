#!/usr/bin/env python3
"""Speed of the filter runs on *.MSG, Squish, JAM and Hudson areas, beside peers.

  bench.py --kestrune BIN [--msgs 20000] [--jam 8000] [--hudson 10000]
           [--runs 3] [--parts msg,squish,jam,hudson] [--work DIR] [--keep]

Builds a board with scripts/make-board.py (two *.MSG echo areas, ECHO.A
seed 1 and ECHO.B seed 2, of MSGS/2 messages each; the small board used to
show that memory does not grow with the areas is the first half of each),
then times, RUNS times each, median reported:

  msg     a filter that copies about 10% of the board with STAT FROM TO
          SUBJECT PID, and one that copies everything, into a *.MSG area, at
          both board sizes; cp -r of the source areas; CrashMail tossing the
          same messages (packets of the same seeds) into *.MSG areas.
  squish  everything copied into a Squish area kept at 1,000 messages; a
          scan that selects nothing of a Squish area of the small and of the
          full board size; cp -r of the base files.
  jam     copy-all of a JAM area of JAM messages (built from the first
          messages of ECHO.A) into another JAM area; a scan that selects
          nothing; cp -r of the base files; CrashMail tossing the same
          messages into JAM.
  hudson  copy-all of the first HUDSON messages of ECHO.A into a board of a
          new Hudson base; a scan that selects nothing of a board of half and
          of all those messages (each in a base of its own), its last-read
          record removed before each run; cp -r of the base files.

Every Kestrune run is "kestrune RESCAN" on a fresh destination, so each run
does the same work.  Times are wall-clock (time.perf_counter) around the
whole process; the peak resident set size is the one GNU time reports.
Before each run the directories are dated a minute back (as a board's areas
are between two scheduled runs) and the disks are synced; the page cache
stays warm: these are CPU-and-cache figures.  Prints progress on
stderr and one Markdown table on stdout.  Uses only the standard library.
"""

import argparse
import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MAKE_BOARD = os.path.join(ROOT, "scripts", "make-board.py")

UPLINK = "2:250/99"
OWN = "2:250/1"


def note(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


# ---------------------------------------------------------------- running

class Timing:
    def __init__(self, label, tool, count, times, rss_kb, detail=""):
        self.label, self.tool, self.count = label, tool, count
        self.times, self.rss_kb, self.detail = times, rss_kb, detail

    @property
    def median(self):
        return statistics.median(self.times)

    @property
    def rate(self):
        return self.count / self.median if self.median > 0 else float("inf")


GNU_TIME = "/usr/bin/time"
RSS_FILE = os.path.join(tempfile.gettempdir(), "kestrune-bench-rss.%d" % os.getpid())


def run_once(argv, cwd=None, env=None, stdout=subprocess.DEVNULL):
    """Runs argv; gives (seconds, peak RSS in KB, exit code).

    The peak RSS comes from GNU time, which starts the program itself: a
    child forked straight from this Python process would report Python's own
    resident size as its peak whenever the program stays below it (Linux
    keeps the high-water mark of the memory image replaced by exec)."""
    start = time.perf_counter()
    proc = subprocess.Popen([GNU_TIME, "-f", "%M", "-o", RSS_FILE] + argv, cwd=cwd, env=env,
                            stdout=stdout, stderr=subprocess.STDOUT)
    proc.wait()
    elapsed = time.perf_counter() - start
    with open(RSS_FILE) as f:
        rss = int(f.read().split()[-1])
    os.remove(RSS_FILE)
    return elapsed, rss, proc.returncode


SETTLED = []  # directories whose times settle() moves back


def settle():
    """Dates the work directories a minute back, as a board's areas are
    between two runs of a scheduler: the program keeps its scans of
    directories changed within the last two seconds for one lookup only,
    and a run right after the preparation would measure that instead."""
    past = time.time() - 60
    for top in SETTLED:
        if not os.path.isdir(top):
            continue
        os.utime(top, (past, past))
        with os.scandir(top) as entries:
            for e in entries:
                if e.is_dir(follow_symlinks=False):
                    os.utime(e.path, (past, past))


def timed(label, tool, count, runs, prepare, argv, check=None, settled=True, **kw):
    """prepare() before each run (not timed), argv timed, check() after each."""
    times, peak, detail = [], 0, ""
    for _ in range(runs):
        prepare()
        if settled:
            settle()
        # Writes of earlier runs are flushed first, so that their writeback
        # does not fall into this run's time.
        os.sync()
        seconds, rss, code = run_once(argv, **kw)
        if code != 0:
            raise SystemExit("%s (%s) failed with exit code %d: %s"
                             % (label, tool, code, " ".join(argv)))
        if check:
            detail = check()
        times.append(seconds)
        peak = max(peak, rss)
    t = Timing(label, tool, count, times, peak, detail)
    note("  %-44s %-10s median %.3f s  %8.0f msgs/s  peak %.1f MB  %s"
         % (label, tool, t.median, t.rate, peak / 1024, detail))
    return t


def rmtree(path):
    shutil.rmtree(path, ignore_errors=True)


def fresh_dir(path):
    rmtree(path)
    os.makedirs(path)


def remove_base(path_prefix):
    """Removes the files of a Squish or JAM base, whatever their case."""
    directory, base = os.path.split(path_prefix)
    if not os.path.isdir(directory):
        return
    for name in os.listdir(directory):
        stem, _ = os.path.splitext(name)
        if stem.lower() == base.lower():
            os.remove(os.path.join(directory, name))


def base_files(path_prefix):
    directory, base = os.path.split(path_prefix)
    return sorted(os.path.join(directory, n) for n in os.listdir(directory)
                  if os.path.splitext(n)[0].lower() == base.lower())


def size_mb(paths):
    total = 0
    for p in paths:
        if os.path.isdir(p):
            for d, _, files in os.walk(p):
                total += sum(os.path.getsize(os.path.join(d, f)) for f in files)
        else:
            total += os.path.getsize(p)
    return total / 1e6


# ---------------------------------------------------------------- Kestrune

class Kestrune:
    """Writes configurations in the work directory and runs the program."""

    def __init__(self, binary, work):
        self.binary, self.work = binary, work
        self.areas = []

    def area(self, tag, fmt, path):
        self.areas.append('AREA %s "%s" %s %s' % (tag, tag.lower(), fmt, path))

    def config(self, name, scan, dest, criteria, stat="", maxmsgs=0, more=(), hudson=None):
        """Writes NAME.cfg with one filter, plus the filters of more (tuples
        of the same arguments), and gives its path.  hudson: the directory
        of the Hudson base."""
        lines = ["V128OK", "LOGLEVEL 2", "LOGSIZELIMIT 10000000", "ADDRESS " + OWN]
        if hudson:
            lines.append("HUDSONPATH " + hudson)
        lines += self.areas
        for scan, dest, criteria, stat, maxmsgs in [(scan, dest, criteria, stat, maxmsgs)] + list(
                more):
            lines += ["BEGINFILTER"] + ["  SCAN " + s for s in scan]
            lines.append("  TO %s%s" % (dest, " %d" % maxmsgs if maxmsgs else ""))
            lines += ["  " + c for c in criteria]
            if stat:
                lines.append("  STAT " + stat)
            lines.append("ENDFILTER")
        path = os.path.join(self.work, name + ".cfg")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path

    def argv(self, cfg):
        log = os.path.splitext(cfg)[0] + ".log"
        return [self.binary, "RESCAN", "LOG:" + log, cfg]

    def totals(self, cfg):
        """(read, copied) of the last run, from its log."""
        log = os.path.splitext(cfg)[0] + ".log"
        with open(log, "rb") as f:
            text = f.read().decode("cp850")
        found = re.findall(r"(\d+) message\(s\) read, (\d+) message\(s\) filtered", text)
        if not found:
            raise SystemExit("no totals line in %s:\n%s" % (log, text[-2000:]))
        return tuple(int(x) for x in found[-1])

    def reset_log(self, cfg, remove=False):
        """Empties the log of cfg.  The file is kept, as a board's log is
        between two runs: creating it would change the directory above the
        areas during the run (see settle)."""
        log = os.path.splitext(cfg)[0] + ".log"
        if remove:
            if os.path.exists(log):
                os.remove(log)
        else:
            open(log, "wb").close()


# ---------------------------------------------------------------- CrashMail

class CrashMail:
    """Tosses packets with the crashmail of the machine, in its own short
    work directory (CrashMail keeps paths in 80- and 100-byte fields)."""

    def __init__(self, work):
        self.work = work
        for d in ("in", "out", "pkt", "tmp", "bad"):
            os.makedirs(os.path.join(work, d), exist_ok=True)
        self.prefs = os.path.join(work, "crashmail.prefs")

    def write_prefs(self, areas):
        w = self.work
        lines = [
            'SYSOP "Bench Sysop"', 'LOGFILE "%s/crashmail.log"' % w, "LOGLEVEL 1",
            'DUPEFILE "%s/crashmail.dupes" 200000' % w, "DUPEMODE IGNORE", "DEFAULTZONE 2",
            'INBOUND "%s/in"' % w, 'OUTBOUND "%s/out"' % w, 'TEMPDIR "%s/tmp"' % w,
            'CREATEPKTDIR "%s/tmp"' % w, 'PACKETDIR "%s/pkt"' % w,
            'STATSFILE "%s/crashmail.stats"' % w, "MAXPKTSIZE 0", "IMPORTSEENBY",
            "AKA " + OWN, 'AREA "BAD" %s MSG "%s/bad"' % (OWN, w),
            'NODE %s "" ""' % UPLINK,
        ]
        for tag, kind, path in areas:
            lines.append('AREA "%s" %s %s "%s"' % (tag, OWN, kind, path))
        with open(self.prefs, "w") as f:
            f.write("\n".join(lines) + "\n")

    def argv(self):
        return ["crashmail", "SETTINGS", self.prefs, "TOSSDIR",
                os.path.join(self.work, "in"), "NOSECURITY"]

    def stage(self, packets):
        for i, p in enumerate(packets, start=1):
            shutil.copyfile(p, os.path.join(self.work, "in", "%08x.pkt" % i))
        fresh_dir(os.path.join(self.work, "bad"))

    def imported(self):
        with open(os.path.join(self.work, "console.txt"), "rb") as f:
            text = f.read().decode("latin-1").replace("\r", "\n")
        found = re.findall(r"Imported messages: *(\d+)", text)
        return int(found[-1]) if found else -1


# ---------------------------------------------------------------- the board

def make_board(kind, target, count, seed, area):
    subprocess.run([sys.executable, MAKE_BOARD, kind, target, str(count),
                    "--seed", str(seed), "--area", area], check=True)


def link_first(src, dst, count):
    """dst gets hard links to 1.msg .. count.msg of src."""
    fresh_dir(dst)
    for n in range(1, count + 1):
        os.link(os.path.join(src, "%d.msg" % n), os.path.join(dst, "%d.msg" % n))


def count_msg(directory):
    return sum(1 for n in os.listdir(directory) if re.fullmatch(r"\d+\.msg", n, re.I))


# ---------------------------------------------------------------- the parts

# About 10% of the generated board: one subject word (two of the 22
# subjects) less what Bob writes and the texts with a common phrase, plus
# what one of the regulars writes.
TENTH = ['INCLUDE SUBJECT "SQUISH"', 'EXCLUDE FROM "BOB "', 'EXCLUDE MESSAGE "DONNEES FICHIER"',
         'INCLUDE FROM "IVAN ROSSI"']
EVERYTHING = ['INCLUDE KLUDGES "MSGID:"']
NOTHING = ['INCLUDE FROM "NOBODY AT ALL"']


def part_msg(k, cm, w, a):
    rows = []
    half = a.msgs // 2
    cp_dst = os.path.join(w, "cpcopy")
    srcs = [os.path.join(w, "msg", "a"), os.path.join(w, "msg", "b")]
    rows.append(timed("*.MSG source areas: cp -r", "cp -r", a.msgs, a.runs,
                      lambda: fresh_dir(cp_dst),
                      ["cp", "-r"] + srcs + [cp_dst]))
    rmtree(cp_dst)

    # The full board is the areas msg/a and msg/b; the small one, msg/sa and
    # msg/sb, links their first halves.  The 10% run gathers both areas in
    # one destination; copy-all copies each area into its own destination,
    # as CrashMail tosses each packet into its own area.
    dests = [os.path.join(w, "msg", "desta"), os.path.join(w, "msg", "destb")]

    def fresh_dests():
        for d in dests:
            fresh_dir(d)

    for count, board in ((half, "S"), (a.msgs, "")):
        src_a, src_b = "ECHO.%sA" % board, "ECHO.%sB" % board
        tenth = k.config("msg-tenth-%d" % count, [src_a, src_b], "DEST.A", TENTH,
                         "FROM TO SUBJECT PID")
        every = k.config("msg-all-%d" % count, [src_a], "DEST.A", EVERYTHING,
                         more=[([src_b], "DEST.B", EVERYTHING, "", 0)])
        for what, cfg in (("10%, STAT FROM TO SUBJECT PID", tenth), ("copy all", every)):

            def check(cfg=cfg, count=count):
                read, copied = k.totals(cfg)
                if read != count:
                    raise SystemExit("%s: read %d of %d" % (cfg, read, count))
                return "copied %d" % copied

            rows.append(timed("*.MSG -> *.MSG %s" % what, "kestrune", count, a.runs,
                              lambda cfg=cfg: (fresh_dests(), k.reset_log(cfg)), k.argv(cfg),
                              check, cwd=w))
    # The same copy-all, with the directories above the areas changed just
    # before the run (the destinations made, the log file created in the
    # working directory), as after a tosser's or a sysop's change.
    rows.append(timed("*.MSG -> *.MSG copy all, dirs just changed", "kestrune", a.msgs, 1,
                      lambda: (fresh_dests(), k.reset_log(every, remove=True)), k.argv(every),
                      lambda: "copied %d" % k.totals(every)[1], settled=False, cwd=w))
    for d in dests:
        rmtree(d)

    # CrashMail tosses the same messages, two packets into two areas.
    out = os.path.join(cm.work, "d")
    cm.write_prefs([("ECHO.A", "MSG", os.path.join(out, "a")),
                    ("ECHO.B", "MSG", os.path.join(out, "b"))])
    rows.append(timed_toss("packets -> *.MSG: CrashMail toss", a.msgs, a.runs, cm,
                           [os.path.join(w, "%s-%d.pkt" % (area, half)) for area in "ab"], out))
    rmtree(out)
    return rows


def timed_toss(label, count, runs, cm, packets, out):
    console = os.path.join(cm.work, "console.txt")
    times, peak, detail = [], 0, ""
    for _ in range(runs):
        rmtree(out)
        os.makedirs(out)
        cm.stage(packets)
        settle()
        os.sync()
        with open(console, "wb") as f:
            seconds, rss, code = run_once(cm.argv(), stdout=f, env=dict(os.environ, TZ="UTC"))
        if code != 0:
            raise SystemExit("crashmail failed with exit code %d" % code)
        got = cm.imported()
        if got != count:
            raise SystemExit("crashmail imported %d of %d (see %s)" % (got, count, console))
        detail = "imported %d" % got
        times.append(seconds)
        peak = max(peak, rss)
    t = Timing(label, "crashmail", count, times, peak, detail)
    note("  %-44s %-10s median %.3f s  %8.0f msgs/s  peak %.1f MB  %s"
         % (label, "crashmail", t.median, t.rate, peak / 1024, detail))
    return t


def part_squish(k, w, a):
    rows = []
    half = a.msgs // 2
    sq = os.path.join(w, "sq")
    os.makedirs(sq, exist_ok=True)

    # Copy everything into a Squish area that keeps 1,000 messages.
    cfg = k.config("sq-keep1000", ["ECHO.A", "ECHO.B"], "SQ.KEEP", EVERYTHING, maxmsgs=1000)

    def check_keep():
        read, copied = k.totals(cfg)
        if read != a.msgs:
            raise SystemExit("%s: read %d of %d" % (cfg, read, a.msgs))
        return "copied %d, %.1f MB kept" % (copied, size_mb(base_files(os.path.join(sq, "keep"))))

    rows.append(timed("*.MSG -> Squish kept at 1,000", "kestrune", a.msgs, a.runs,
                      lambda: (remove_base(os.path.join(sq, "keep")), k.reset_log(cfg)),
                      k.argv(cfg), check_keep, cwd=w))

    # Squish areas of three sizes, built by copying: the small board, the
    # full board, and the full board copied twice (timed once, as figures).
    sizes = ((half, "SMALL", ["ECHO.SA", "ECHO.SB"], 1), (a.msgs, "FULL", ["ECHO.A", "ECHO.B"], 1),
             (2 * a.msgs, "DOUBLE", ["ECHO.A", "ECHO.B"], 2))
    for count, name, scan, times in sizes:
        build = k.config("sq-build-%s" % name.lower(), scan, "SQ." + name, EVERYTHING,
                         maxmsgs=4 * a.msgs)
        remove_base(os.path.join(sq, name.lower()))
        for n in range(times):
            k.reset_log(build)
            label = "*.MSG -> Squish, no trimming (%s base%s)" % (
                name.lower(), ", pass %d of %d" % (n + 1, times) if times > 1 else "")
            rows.append(timed(label, "kestrune", count // times, 1,
                              lambda: None, k.argv(build),
                              lambda: "copied %d" % k.totals(build)[1], cwd=w))

    null = os.path.join(w, "msg", "null")
    for count, name, _, _ in sizes:
        cfg = k.config("sq-scan-%s" % name.lower(), ["SQ." + name], "NULL", NOTHING)
        files = base_files(os.path.join(sq, name.lower()))

        def check_scan(cfg=cfg, count=count):
            read, copied = k.totals(cfg)
            if read != count or copied != 0:
                raise SystemExit("%s: read %d, copied %d" % (cfg, read, copied))
            return "read %d" % read

        rows.append(timed("Squish scan, selects nothing", "kestrune", count, a.runs,
                          lambda cfg=cfg: (fresh_dir(null), k.reset_log(cfg)), k.argv(cfg),
                          check_scan, cwd=w))
        cp_dst = os.path.join(w, "cpcopy")
        rows.append(timed("Squish base files: cp -r", "cp -r", count, a.runs,
                          lambda: fresh_dir(cp_dst), ["cp", "-r"] + files + [cp_dst],
                          lambda f=files: "%.1f MB" % size_mb(f)))
        rmtree(cp_dst)
    rmtree(null)
    return rows


def part_jam(k, cm, w, a):
    rows = []
    jam = os.path.join(w, "jam")
    os.makedirs(jam, exist_ok=True)
    # The JAM source area: the first JAM messages of ECHO.A, copied by Kestrune.
    build = k.config("jam-build", ["ECHO.J"], "JAM.SRC", EVERYTHING)
    remove_base(os.path.join(jam, "src"))
    k.reset_log(build)
    rows.append(timed("*.MSG -> JAM (builds the source)", "kestrune", a.jam, 1, lambda: None,
                      k.argv(build), lambda: "copied %d" % k.totals(build)[1], cwd=w))

    cfg = k.config("jam-all", ["JAM.SRC"], "JAM.DEST", EVERYTHING)

    def check_all():
        read, copied = k.totals(cfg)
        if read != a.jam or copied != a.jam:
            raise SystemExit("%s: read %d, copied %d" % (cfg, read, copied))
        return "copied %d" % copied

    rows.append(timed("JAM -> JAM copy all", "kestrune", a.jam, a.runs,
                      lambda: (remove_base(os.path.join(jam, "dest")), k.reset_log(cfg)),
                      k.argv(cfg), check_all, cwd=w))

    null = os.path.join(w, "msg", "null")
    scan = k.config("jam-scan", ["JAM.SRC"], "NULL", NOTHING)
    rows.append(timed("JAM scan, selects nothing", "kestrune", a.jam, a.runs,
                      lambda: (fresh_dir(null), k.reset_log(scan)), k.argv(scan),
                      lambda: "read %d" % k.totals(scan)[0], cwd=w))
    rmtree(null)

    files = base_files(os.path.join(jam, "src"))
    cp_dst = os.path.join(w, "cpcopy")
    rows.append(timed("JAM base files: cp -r", "cp -r", a.jam, a.runs,
                      lambda: fresh_dir(cp_dst), ["cp", "-r"] + files + [cp_dst],
                      lambda: "%.1f MB" % size_mb(files)))
    rmtree(cp_dst)

    out = os.path.join(cm.work, "d")
    cm.write_prefs([("ECHO.A", "JAM", os.path.join(out, "echoa"))])
    rows.append(timed_toss("packet -> JAM: CrashMail toss", a.jam, a.runs, cm,
                           [os.path.join(w, "j-%d.pkt" % a.jam)], out))
    rmtree(out)
    return rows


def part_hudson(k, w, a):
    rows = []
    hud = os.path.join(w, "hud")
    null = os.path.join(w, "msg", "null")

    def base(name):
        return os.path.join(hud, name)

    def files(name):
        return sorted(glob.glob(os.path.join(base(name), "*")))

    def fresh_base(name):
        fresh_dir(base(name))

    copy = k.config("hud-all", ["ECHO.H"], "HUD.COPY", EVERYTHING, hudson=base("copy"))

    def check_all():
        read, copied = k.totals(copy)
        if read != a.hudson or copied != a.hudson:
            raise SystemExit("%s: read %d, copied %d" % (copy, read, copied))
        return "copied %d, %.1f MB" % (copied, size_mb(files("copy")))

    rows.append(timed("*.MSG -> Hudson copy all", "kestrune", a.hudson, a.runs,
                      lambda: (fresh_base("copy"), k.reset_log(copy)), k.argv(copy), check_all,
                      cwd=w))

    sizes = ((a.hudson // 2, "small", "ECHO.HS"), (a.hudson, "full", "ECHO.H"))
    for count, name, scan in sizes:
        build = k.config("hud-build-" + name, [scan], "HUD.BOARD", EVERYTHING, hudson=base(name))
        fresh_base(name)
        k.reset_log(build)
        rows.append(timed("*.MSG -> Hudson (builds the %s board)" % name, "kestrune", count, 1,
                          lambda: None, k.argv(build),
                          lambda b=build: "copied %d" % k.totals(b)[1], cwd=w))
    for count, name, _ in sizes:
        cfg = k.config("hud-scan-" + name, ["HUD.BOARD"], "NULL", NOTHING, hudson=base(name))

        def prepare(cfg=cfg, name=name):
            # The user's last-read record would hide what the last run read.
            for f in files(name):
                if os.path.basename(f).lower() == "lastread.bbs":
                    os.remove(f)
            fresh_dir(null)
            k.reset_log(cfg)

        def check_scan(cfg=cfg, count=count):
            read, copied = k.totals(cfg)
            if read != count or copied != 0:
                raise SystemExit("%s: read %d, copied %d" % (cfg, read, copied))
            return "read %d" % read

        rows.append(timed("Hudson scan, selects nothing", "kestrune", count, a.runs, prepare,
                          k.argv(cfg), check_scan, cwd=w))
        cp_dst = os.path.join(w, "cpcopy")
        rows.append(timed("Hudson base files: cp -r", "cp -r", count, a.runs,
                          lambda: fresh_dir(cp_dst), ["cp", "-r"] + files(name) + [cp_dst],
                          lambda n=name: "%.1f MB" % size_mb(files(n))))
        rmtree(cp_dst)
    rmtree(null)
    return rows


# ---------------------------------------------------------------- report

def table(rows):
    out = ["| run | messages | program | median s (min-max) | msgs/s | peak RSS MB | result |",
           "|---|---:|---|---|---:|---:|---|"]
    for r in rows:
        out.append("| %s | %d | %s | %.3f (%.3f-%.3f) | %.0f | %.1f | %s |" % (
            r.label, r.count, r.tool, r.median, min(r.times), max(r.times), r.rate,
            r.rss_kb / 1024, r.detail))
    return "\n".join(out)


def targets(rows):
    def find(label, tool, count=None):
        for r in rows:
            if r.label == label and r.tool == tool and (count is None or r.count == count):
                return r
        return None

    lines = []

    def check(text, ok):
        lines.append("- %s: %s" % (text, "met" if ok else "MISSED"))

    full = max((r.count for r in rows if r.label.startswith("*.MSG -> *.MSG")), default=0)
    toss = find("packets -> *.MSG: CrashMail toss", "crashmail")
    tenth = find("*.MSG -> *.MSG 10%, STAT FROM TO SUBJECT PID", "kestrune", full)
    every = find("*.MSG -> *.MSG copy all", "kestrune", full)
    if toss and tenth:
        check("10%% run %.0f msgs/s >= 2 x CrashMail toss %.0f (ratio %.2f)"
              % (tenth.rate, toss.rate, tenth.rate / toss.rate), tenth.rate >= 2 * toss.rate)
    if toss and every:
        check("copy-all %.0f msgs/s >= CrashMail toss %.0f (ratio %.2f)"
              % (every.rate, toss.rate, every.rate / toss.rate), every.rate >= toss.rate)
    for label in ("*.MSG -> *.MSG 10%, STAT FROM TO SUBJECT PID", "*.MSG -> *.MSG copy all",
                  "Squish scan, selects nothing", "Hudson scan, selects nothing"):
        rs = sorted((r for r in rows if r.label == label and r.tool == "kestrune"),
                    key=lambda r: r.count)
        if len(rs) >= 2:
            small, big = rs[0], rs[-1]
            grow = big.rss_kb / small.rss_kb
            check("%s: peak RSS %s MB at %s messages (x%.2f for x%.0f messages)"
                  % (label, " / ".join("%.1f" % (r.rss_kb / 1024) for r in rs),
                     " / ".join(str(r.count) for r in rs), grow, big.count / small.count),
                  grow < 1.1)
    rs = sorted((r for r in rows if r.label == "Squish scan, selects nothing"),
                key=lambda r: r.count)
    if len(rs) >= 2:
        lines.append("- Squish scan: %s s for %s messages, %s msgs/s (linear: the same rate)"
                     % (" / ".join("%.3f" % r.median for r in rs),
                        " / ".join(str(r.count) for r in rs),
                        " / ".join("%.0f" % r.rate for r in rs)))
        big = rs[-1]
        floor = find("Squish base files: cp -r", "cp -r", big.count)
        if floor:
            lines.append("- Squish scan of %d: %.1f x the cp -r floor"
                         % (big.count, big.median / floor.median))
    jt = find("packet -> JAM: CrashMail toss", "crashmail")
    ja = find("JAM -> JAM copy all", "kestrune")
    if jt and ja:
        check("JAM copy-all %.0f msgs/s >= CrashMail toss into JAM %.0f (ratio %.2f)"
              % (ja.rate, jt.rate, ja.rate / jt.rate), ja.rate >= jt.rate)
    return "\n".join(lines)


# ---------------------------------------------------------------- main

def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--kestrune", required=True)
    p.add_argument("--msgs", type=int, default=20000, help="messages of the full board")
    p.add_argument("--jam", type=int, default=8000, help="messages of the JAM area (< 8190)")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--hudson", type=int, default=10000,
                   help="messages of the Hudson board (its text blocks must fit the base)")
    p.add_argument("--parts", default="msg,squish,jam,hudson")
    p.add_argument("--work", help="work directory (default: a new one under /tmp)")
    p.add_argument("--keep", action="store_true", help="keep the work directory")
    a = p.parse_args(argv)
    parts = set(a.parts.split(","))
    if a.jam >= 8190:
        p.error("JAM bases hold fewer than 8190 messages")
    binary = os.path.abspath(a.kestrune)

    # Short paths: CrashMail keeps area paths in 80-byte fields.
    w = a.work or tempfile.mkdtemp(prefix="kb", dir="/tmp")
    os.makedirs(w, exist_ok=True)
    w = os.path.abspath(w)
    started = time.perf_counter()
    load_before = os.getloadavg()[0]
    try:
        half = a.msgs // 2
        note("board: %d messages in ECHO.A and ECHO.B, %d in the small board, %d for JAM"
             % (a.msgs, half, a.jam))
        msg = os.path.join(w, "msg")
        for area, seed in (("a", 1), ("b", 2)):
            src = os.path.join(msg, area)
            if not os.path.isdir(src) or count_msg(src) != half:
                rmtree(src)
                make_board("msg", src, half, seed, "ECHO." + area.upper())
            link_first(src, os.path.join(msg, "s" + area), half // 2)
            pkt = os.path.join(w, "%s-%d.pkt" % (area, half))
            if "msg" in parts and not os.path.exists(pkt):
                make_board("pkt", pkt, half, seed, "ECHO." + area.upper())
        if "jam" in parts:
            link_first(os.path.join(msg, "a"), os.path.join(msg, "j"), min(a.jam, half))
            if a.jam > half:
                raise SystemExit("--jam must not exceed --msgs / 2")
            pkt = os.path.join(w, "j-%d.pkt" % a.jam)
            if not os.path.exists(pkt):
                make_board("pkt", pkt, a.jam, 1, "ECHO.A")
        if "hudson" in parts:
            if a.hudson > half:
                raise SystemExit("--hudson must not exceed --msgs / 2")
            link_first(os.path.join(msg, "a"), os.path.join(msg, "h"), a.hudson)
            link_first(os.path.join(msg, "a"), os.path.join(msg, "hs"), a.hudson // 2)
        note("board ready in %.1f s: %.0f MB of *.MSG files"
             % (time.perf_counter() - started,
                size_mb([os.path.join(msg, "a"), os.path.join(msg, "b")])))

        SETTLED.extend([w, msg, os.path.join(w, "sq"), os.path.join(w, "jam"),
                        os.path.join(w, "hud")])
        k = Kestrune(binary, w)
        k.area("ECHO.A", "FE", "msg/a/")
        k.area("ECHO.B", "FE", "msg/b/")
        k.area("ECHO.SA", "FE", "msg/sa/")
        k.area("ECHO.SB", "FE", "msg/sb/")
        k.area("ECHO.J", "FE", "msg/j/")
        k.area("DEST.A", "FL", "msg/desta/")
        k.area("DEST.B", "FL", "msg/destb/")
        k.area("NULL", "FL", "msg/null/")
        k.area("SQ.KEEP", "ML", "sq/keep")
        k.area("SQ.SMALL", "ME", "sq/small")
        k.area("SQ.FULL", "ME", "sq/full")
        k.area("SQ.DOUBLE", "ME", "sq/double")
        k.area("JAM.SRC", "JE", "jam/src")
        k.area("JAM.DEST", "JL", "jam/dest")
        k.area("ECHO.H", "FE", "msg/h/")
        k.area("ECHO.HS", "FE", "msg/hs/")
        k.area("HUD.COPY", "HE", "1")
        k.area("HUD.BOARD", "HL", "2")
        cm = CrashMail(os.path.join(w, "cm"))

        rows = []
        if "msg" in parts:
            note("*.MSG")
            rows += part_msg(k, cm, w, a)
        if "squish" in parts:
            note("Squish")
            rows += part_squish(k, w, a)
        if "jam" in parts:
            note("JAM")
            rows += part_jam(k, cm, w, a)
        if "hudson" in parts:
            note("Hudson")
            rows += part_hudson(k, w, a)
        note("done in %.0f s" % (time.perf_counter() - started))
        print("load average (1 min) %.2f before, %.2f after: other work on the machine "
              "slows every column alike" % (load_before, os.getloadavg()[0]))
        print()
        print(table(rows))
        t = targets(rows)
        if t:
            print()
            print(t)
    finally:
        if a.keep or a.work:
            note("work directory kept: " + w)
        else:
            rmtree(w)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
