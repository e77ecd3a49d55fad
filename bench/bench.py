#!/usr/bin/env python3
"""Speed of the filter runs at board size, beside CrashMail and cp -r.

  bench.py --kestrune BIN [--parts single,board,digest] [--runs 5]
           [--sizes 10000,50000,100000] [--formats jam,squish,msg,hudson]
           [--hudson-sizes 2500,5000] [--areas 200] [--board-sizes 500,5000]
           [--hudson-boards 2] [--work DIR] [--keep] [--compare BIN2]

single   one area per format and size (*.MSG at most 65,000 messages, the
         format's number limit; Hudson at HUDSON-SIZES, within its text
         blocks): a copy-all into a new area of the same format, a filter
         that copies about 10% with STAT FROM TO SUBJECT PID, and a scan
         that selects nothing; beside cp -r of the source base (the floor)
         and CrashMail tossing the same messages into a new area of the
         format (JAM, *.MSG; CrashMail into JAM beside Squish too, the
         speed the Squish copy is measured against).  The JAM source is
         tossed by CrashMail from a packet of scripts/make-board.py, the
         Squish one copied from it by Kestrune, the *.MSG one written by
         make-board.py, the Hudson one copied from it by Kestrune.
board    a whole board: AREAS areas of *.MSG, JAM and Squish (and
         HUDSON-BOARDS Hudson boards), each BOARD-SIZE messages, three
         filters with SCAN * (UNSCAN of the destinations) into a JAM, a
         Squish and a *.MSG area: a full run (RESCAN, new destinations) and
         a run with nothing new, at each board size.
digest   SHA-256 of the bases written by a copy-all, a 10% filter and a
         filter on sender and subject alone (which leaves JAM and Squish
         texts unread until a copy) of 2,000 messages into each format,
         under faketime (a clock standing still, so that MSGIDs and dates
         come out the same): the same digests before and after a change
         show that it writes the same bytes.
         With --compare, the digests of the second binary are printed
         beside.

Runs are interleaved: each round runs every job of a group once, in turn,
RUNS rounds; the medians are reported.  Times are wall-clock around the
whole process (GNU time runs it and reports the peak resident set size);
before each run the work directories are dated a minute back and the disks
synced; the page cache stays warm: these are CPU-and-cache figures.  The
machine's load average is printed with the table: other work slows every
column of a round alike.  Progress on stderr, Markdown on stdout.
"""

import argparse
import glob
import hashlib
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
MSG_LIMIT = 65000  # *.MSG numbers stop at 65535
NO_TRIM = 10000000  # the maximum of every destination

# About 10% of the generated messages: one subject word (two of the 22
# subjects) less what Bob writes and the texts with a common phrase, plus
# what one of the regulars writes.
TENTH = ['INCLUDE SUBJECT "SQUISH"', 'EXCLUDE FROM "BOB "', 'EXCLUDE MESSAGE "DONNEES FICHIER"',
         'INCLUDE FROM "IVAN ROSSI"']
EVERYTHING = ['INCLUDE KLUDGES "MSGID:"']
NOTHING = ['INCLUDE FROM "NOBODY AT ALL"']
HEADER_ONLY = ['INCLUDE SUBJECT "SQUISH"', 'EXCLUDE FROM "BOB "', 'INCLUDE FROM "IVAN ROSSI"']
STAT = "FROM TO SUBJECT PID"


def note(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


def rmtree(path):
    shutil.rmtree(path, ignore_errors=True)


def fresh_dir(path):
    rmtree(path)
    os.makedirs(path)


def size_mb(paths):
    total = 0
    for p in paths:
        if os.path.isdir(p):
            for d, _, files in os.walk(p):
                total += sum(os.path.getsize(os.path.join(d, f)) for f in files)
        elif os.path.exists(p):
            total += os.path.getsize(p)
    return total / 1e6


def base_files(prefix):
    """The files of a JAM or Squish base at prefix (path without extension)."""
    directory, base = os.path.split(prefix)
    return sorted(os.path.join(directory, n) for n in os.listdir(directory)
                  if os.path.splitext(n)[0].lower() == base.lower())


def link_first(src, dst, count):
    """dst gets hard links to 1.msg .. count.msg of src."""
    fresh_dir(dst)
    for n in range(1, count + 1):
        os.link(os.path.join(src, "%d.msg" % n), os.path.join(dst, "%d.msg" % n))


def make_board(kind, target, count, seed, area):
    subprocess.run([sys.executable, MAKE_BOARD, kind, target, str(count),
                    "--seed", str(seed), "--area", area], check=True)


def forget_hudson_reads(directory):
    """Removes the last-read file of a Hudson base: a Hudson board lists only
    the messages above the user's last-read one, RESCAN or not."""
    for f in glob.glob(os.path.join(directory, "*")):
        if os.path.basename(f).lower() == "lastread.bbs":
            os.remove(f)


# ---------------------------------------------------------------- running

GNU_TIME = "/usr/bin/time"
RSS_FILE = os.path.join(tempfile.gettempdir(), "kestrune-bench-rss.%d" % os.getpid())
SETTLED = []  # directories that settle() dates back


def settle():
    """Dates the work directories a minute back, as a board's areas are
    between two scheduled runs: the program trusts its scan of a directory
    only once the directory has not changed for a moment."""
    past = time.time() - 60
    for top in SETTLED:
        for d, dirs, _ in os.walk(top):
            os.utime(d, (past, past))
            if d != top and d.count(os.sep) - top.count(os.sep) >= 2:
                dirs[:] = []


def run_once(argv, cwd=None, env=None, stdout=subprocess.DEVNULL):
    """(seconds, peak RSS in KB, exit code) of argv, run by GNU time: a
    child forked straight from Python would report Python's own resident
    size as its peak while it stays below it."""
    start = time.perf_counter()
    proc = subprocess.Popen([GNU_TIME, "-f", "%M", "-o", RSS_FILE] + argv, cwd=cwd, env=env,
                            stdout=stdout, stderr=subprocess.STDOUT)
    proc.wait()
    elapsed = time.perf_counter() - start
    with open(RSS_FILE) as f:
        rss = int(f.read().split()[-1])
    os.remove(RSS_FILE)
    return elapsed, rss, proc.returncode


class Job:
    """One command of a group: prepare() before each run (not timed), argv
    timed, check() after each run gives the result column."""

    def __init__(self, group, label, tool, count, argv, prepare=None, check=None, cwd=None,
                 env=None, console=None):
        self.group, self.label, self.tool, self.count = group, label, tool, count
        self.argv, self.prepare, self.check = argv, prepare, check
        self.cwd, self.env, self.console = cwd, env, console
        self.times, self.rss, self.detail = [], 0, ""

    def run(self):
        if self.prepare:
            self.prepare()
        settle()
        os.sync()  # the writeback of earlier runs stays out of this one
        out = open(self.console, "wb") if self.console else subprocess.DEVNULL
        try:
            seconds, rss, code = run_once(self.argv, cwd=self.cwd, env=self.env, stdout=out)
        finally:
            if self.console:
                out.close()
        if code != 0:
            raise SystemExit("%s (%s) failed with exit code %d: %s"
                             % (self.label, self.tool, code, " ".join(self.argv)))
        if self.check:
            self.detail = self.check()
        self.times.append(seconds)
        self.rss = max(self.rss, rss)

    @property
    def median(self):
        return statistics.median(self.times)

    @property
    def rate(self):
        return self.count / self.median if self.median > 0 else float("inf")


def interleave(jobs, runs):
    for r in range(runs):
        for j in jobs:
            j.run()
    for j in jobs:
        note("  %-34s %-40s %-9s median %7.3f s %9.0f msgs/s  peak %5.1f MB  %s"
             % (j.group, j.label, j.tool, j.median, j.rate, j.rss / 1024, j.detail))
    return jobs


# ---------------------------------------------------------------- Kestrune

class Kestrune:
    """Configurations in the work directory, and the runs of the program."""

    def __init__(self, binary, work):
        self.binary, self.work = binary, work

    def config(self, name, areas, filters, hudson=None):
        """Writes NAME.cfg: areas are (tag, type, path), filters are
        (scan patterns, unscan patterns, destination, criteria, stat)."""
        lines = ["V128OK", "LOGLEVEL 2", "LOGSIZELIMIT 10000000", "ADDRESS " + OWN]
        if hudson:
            lines.append("HUDSONPATH " + hudson)
        lines += ['AREA %s "%s" %s %s' % (tag, tag.lower(), kind, path)
                  for tag, kind, path in areas]
        for scan, unscan, dest, criteria, stat in filters:
            lines += ["BEGINFILTER"] + ["  SCAN " + s for s in scan]
            lines += ["  UNSCAN " + s for s in unscan]
            # No trimming: a Squish destination keeps every message.
            lines.append("  TO %s %d" % (dest, NO_TRIM))
            lines += ["  " + c for c in criteria]
            if stat:
                lines.append("  STAT " + stat)
            lines.append("ENDFILTER")
        path = os.path.join(self.work, name + ".cfg")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path

    def argv(self, cfg, rescan=True, binary=None):
        log = os.path.splitext(cfg)[0] + ".log"
        return [binary or self.binary] + (["RESCAN"] if rescan else []) + ["LOG:" + log, cfg]

    def totals(self, cfg):
        """(read, copied) of the last run, from its log."""
        log = os.path.splitext(cfg)[0] + ".log"
        with open(log, "rb") as f:
            text = f.read().decode("cp850")
        found = re.findall(r"(\d+) message\(s\) read, (\d+) message\(s\) filtered", text)
        if not found:
            raise SystemExit("no totals line in %s:\n%s" % (log, text[-2000:]))
        return tuple(int(x) for x in found[-1])

    def reset_log(self, cfg):
        open(os.path.splitext(cfg)[0] + ".log", "wb").close()

    def checker(self, cfg, read=None, copied=None):
        def check():
            r, c = self.totals(cfg)
            if read is not None and r != read:
                raise SystemExit("%s: read %d, not %d" % (cfg, r, read))
            if copied is not None and c != copied:
                raise SystemExit("%s: copied %d, not %d" % (cfg, c, copied))
            return "read %d, copied %d" % (r, c)
        return check


# ---------------------------------------------------------------- CrashMail

class CrashMail:
    """Tosses packets with the crashmail of the machine in its own short
    work directory (it keeps paths in 80- and 100-byte fields)."""

    def __init__(self, work):
        self.work = work
        for d in ("in", "out", "pkt", "tmp", "bad"):
            os.makedirs(os.path.join(work, d), exist_ok=True)

    def prefs(self, name, areas):
        w = self.work
        lines = [
            'SYSOP "Bench Sysop"', 'LOGFILE "%s/crashmail.log"' % w, "LOGLEVEL 1",
            'DUPEFILE "%s/crashmail.dupes" 200000' % w, "DUPEMODE IGNORE", "DEFAULTZONE 2",
            'INBOUND "%s/in"' % w, 'OUTBOUND "%s/out"' % w, 'TEMPDIR "%s/tmp"' % w,
            'CREATEPKTDIR "%s/tmp"' % w, 'PACKETDIR "%s/pkt"' % w,
            'STATSFILE "%s/crashmail.stats"' % w, "MAXPKTSIZE 0", "IMPORTSEENBY",
            "AKA " + OWN, 'AREA "BAD" %s MSG "%s/bad"' % (OWN, w), 'NODE %s "" ""' % UPLINK,
        ]
        lines += ['AREA "%s" %s %s "%s"' % (tag, OWN, kind, path) for tag, kind, path in areas]
        path = os.path.join(w, name + ".prefs")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path

    def argv(self, prefs):
        return ["crashmail", "SETTINGS", prefs, "TOSSDIR", os.path.join(self.work, "in"),
                "NOSECURITY"]

    def stage(self, packet):
        fresh_dir(os.path.join(self.work, "in"))
        shutil.copyfile(packet, os.path.join(self.work, "in", "00000001.pkt"))
        fresh_dir(os.path.join(self.work, "bad"))

    def console(self):
        return os.path.join(self.work, "console.txt")

    def imported(self):
        with open(self.console(), "rb") as f:
            text = f.read().decode("latin-1").replace("\r", "\n")
        found = re.findall(r"Imported messages: *(\d+)", text)
        return int(found[-1]) if found else -1

    def toss(self, prefs, packet):
        """Tosses at once (not timed), for building a base."""
        self.stage(packet)
        with open(self.console(), "wb") as f:
            subprocess.run(self.argv(prefs), stdout=f, stderr=subprocess.STDOUT, check=True,
                           env=dict(os.environ, TZ="UTC"))

    def job(self, group, label, count, prefs, packet, out):
        def prepare():
            fresh_dir(out)
            self.stage(packet)

        def check():
            got = self.imported()
            if got != count:
                raise SystemExit("crashmail imported %d of %d (%s)" % (got, count, self.console()))
            return "imported %d" % got

        return Job(group, label, "crashmail", count, self.argv(prefs), prepare, check,
                   env=dict(os.environ, TZ="UTC"), console=self.console())


# ---------------------------------------------------------------- sources

class Sources:
    """The messages every part draws from: *.MSG areas and packets made by
    make-board.py (the first K messages of a seed are the same at every
    size), JAM bases tossed by CrashMail, Squish and Hudson bases copied by
    Kestrune.  Built once, kept in the work directory."""

    def __init__(self, k, cm, w, pool_size):
        self.k, self.cm, self.w, self.pool_size = k, cm, w, pool_size
        self.src = os.path.join(w, "src")
        os.makedirs(self.src, exist_ok=True)

    def msg(self, count, seed=1):
        """A *.MSG directory of the first count messages of seed."""
        pool = os.path.join(self.src, "pool%d" % seed)
        have = len(os.listdir(pool)) if os.path.isdir(pool) else 0
        if have < min(count, MSG_LIMIT):
            rmtree(pool)
            make_board("msg", pool, min(max(count, self.pool_size), MSG_LIMIT), seed, "ECHO.A")
        d = os.path.join(self.src, "msg%d-%d" % (seed, count))
        if not os.path.isdir(d) or len(os.listdir(d)) < count:
            link_first(pool, d, count)
        return d

    def packet(self, count, seed=1):
        p = os.path.join(self.src, "p%d-%d.pkt" % (seed, count))
        if not os.path.exists(p):
            make_board("pkt", p + ".part", count, seed, "ECHO.A")
            os.rename(p + ".part", p)
        return p

    @staticmethod
    def built(directory):
        """Whether a base was built completely (an interrupted build is
        made again)."""
        return os.path.exists(os.path.join(directory, ".built"))

    @staticmethod
    def mark(directory):
        open(os.path.join(directory, ".built"), "w").close()

    def jam(self, count):
        """A JAM base (path without extension) tossed by CrashMail."""
        prefix = os.path.join(self.src, "jam%d" % count, "echo")
        if not self.built(os.path.dirname(prefix)):
            fresh_dir(os.path.dirname(prefix))
            prefs = self.cm.prefs("build", [("ECHO.A", "JAM", prefix)])
            self.cm.toss(prefs, self.packet(count))
            if self.cm.imported() != count:
                raise SystemExit("crashmail built a JAM base of %d, not %d"
                                 % (self.cm.imported(), count))
            self.mark(os.path.dirname(prefix))
        return prefix

    def copy(self, name, count, src_area, dest_area, hudson=None):
        """Builds dest_area with a copy-all of src_area by Kestrune."""
        cfg = self.k.config("build-" + name, [src_area, dest_area],
                            [([src_area[0]], [], dest_area[0], EVERYTHING, "")], hudson)
        self.k.reset_log(cfg)
        subprocess.run(self.k.argv(cfg), check=True, cwd=self.w, stdout=subprocess.DEVNULL)
        read, copied = self.k.totals(cfg)
        if copied != count:
            raise SystemExit("%s: copied %d of %d" % (cfg, copied, count))

    def squish(self, count):
        prefix = os.path.join(self.src, "sq%d" % count, "echo")
        if not self.built(os.path.dirname(prefix)):
            fresh_dir(os.path.dirname(prefix))
            self.copy("sq%d" % count, count, ("SRC.JAM", "JE", self.jam(count)),
                      ("SRC.SQ", "ME", prefix))
            self.mark(os.path.dirname(prefix))
        return prefix

    def hudson(self, count):
        """A Hudson base directory whose board 1 holds count messages."""
        d = os.path.join(self.src, "hud%d" % count)
        if not self.built(d):
            fresh_dir(d)
            self.copy("hud%d" % count, count, ("SRC.MSG", "FE", self.msg(count)),
                      ("SRC.HUD", "HE", "1"), hudson=d)
            self.mark(d)
        return d


# ---------------------------------------------------------------- single areas

def part_single(k, cm, srcs, w, a):
    jobs_all = []
    null = os.path.join(w, "null")
    os.makedirs(null, exist_ok=True)
    cp_dst = os.path.join(w, "cpcopy")
    run = os.path.join(w, "run")
    sizes = {}
    for fmt in a.formats:
        if fmt == "msg":
            sizes[fmt] = sorted({min(n, MSG_LIMIT) for n in a.sizes})
        elif fmt == "hudson":
            sizes[fmt] = a.hudson_sizes
        else:
            sizes[fmt] = a.sizes
    for fmt in a.formats:
        for n in sizes[fmt]:
            group = "%s %d" % (fmt, n)
            note("single area: " + group)
            fresh_dir(run)
            hudson = None
            if fmt == "jam":
                src = srcs.jam(n)
                files = base_files(src)
                areas = [("SRC", "JE", src), ("DEST", "JE", os.path.join(run, "dest"))]
            elif fmt == "squish":
                src = srcs.squish(n)
                files = base_files(src)
                areas = [("SRC", "ME", src), ("DEST", "ME", os.path.join(run, "dest"))]
            elif fmt == "msg":
                src = srcs.msg(n)
                files = [src]
                areas = [("SRC", "FE", src + "/"), ("DEST", "FE", os.path.join(run, "dest") + "/")]
            else:
                src = srcs.hudson(n)
                files = sorted(glob.glob(os.path.join(src, "*")))
                hudson = os.path.join(run, "hud")
                areas = [("SRC", "HE", "1"), ("DEST", "HE", "2")]
            areas.append(("NULL", "FL", null + "/"))
            cfg_all = k.config("all-" + fmt, areas, [(["SRC"], [], "DEST", EVERYTHING, "")], hudson)
            cfg_tenth = k.config("tenth-" + fmt, areas, [(["SRC"], [], "DEST", TENTH, STAT)], hudson)
            cfg_scan = k.config("scan-" + fmt, areas, [(["SRC"], [], "NULL", NOTHING, "")], hudson)

            def prepare(cfg, fmt=fmt, src=src):
                def go():
                    fresh_dir(run)
                    if fmt == "msg":
                        os.makedirs(os.path.join(run, "dest"))
                    if fmt == "hudson":
                        # A copy of the source base; the destination board is
                        # added to it.
                        shutil.copytree(src, os.path.join(run, "hud"))
                        forget_hudson_reads(os.path.join(run, "hud"))
                    k.reset_log(cfg)
                return go

            # A directory is copied to a new name, base files into a directory.
            cp_prepare = (lambda: rmtree(cp_dst)) if fmt == "msg" else (lambda: fresh_dir(cp_dst))
            jobs = [Job(group, "source base: cp -r", "cp -r", n, ["cp", "-r"] + files + [cp_dst],
                        cp_prepare, lambda f=files: "%.1f MB" % size_mb(f))]
            if fmt == "hudson":
                # The scan reads the board of the base kept as built.
                cfg_scan = k.config("scan-" + fmt, areas, [(["SRC"], [], "NULL", NOTHING, "")], src)
            jobs.append(Job(group, "copy all", "kestrune", n, k.argv(cfg_all), prepare(cfg_all),
                            k.checker(cfg_all, n, n), cwd=w))
            jobs.append(Job(group, "10%, STAT " + STAT, "kestrune", n, k.argv(cfg_tenth),
                            prepare(cfg_tenth), k.checker(cfg_tenth, n), cwd=w))
            jobs.append(Job(group, "scan, selects nothing", "kestrune", n, k.argv(cfg_scan),
                            lambda c=cfg_scan, f=fmt, s=src: (
                                fresh_dir(null), k.reset_log(c),
                                f == "hudson" and forget_hudson_reads(s)),
                            k.checker(cfg_scan, n, 0), cwd=w))
            out = os.path.join(cm.work, "d")
            if fmt in ("jam", "squish"):
                prefs = cm.prefs("toss-jam", [("ECHO.A", "JAM", os.path.join(out, "echo"))])
                jobs.append(cm.job(group, "CrashMail toss into JAM", n, prefs, srcs.packet(n), out))
            if fmt == "msg":
                prefs = cm.prefs("toss-msg", [("ECHO.A", "MSG", out)])
                jobs.append(cm.job(group, "CrashMail toss into *.MSG", n, prefs, srcs.packet(n),
                                   out))
            jobs_all += interleave(jobs, a.runs)
            rmtree(run)
            rmtree(cp_dst)
            rmtree(os.path.join(cm.work, "d"))
    return jobs_all


# ---------------------------------------------------------------- the board

BOARD_FILTERS = [
    ("DEST.JAM", TENTH, STAT),
    ("DEST.SQ", ['INCLUDE FROM "IVAN ROSSI"'], ""),
    ("DEST.MSG", ['INCLUDE SUBJECT "HUDSON BASE LIMITS"'], ""),
]
POOLS = 4  # different messages, shared out over the areas


def board_layout(a):
    """(tag, format, pool) of every area: the Hudson boards first, then
    *.MSG, JAM and Squish in turn."""
    out = []
    for i in range(a.areas):
        if i < a.hudson_boards:
            out.append(("BRD.H%03d" % i, "hudson", i % POOLS))
        else:
            fmt = ("msg", "jam", "squish")[i % 3]
            out.append(("BRD.%s%03d" % (fmt[0].upper(), i), fmt, i % POOLS))
    return out


def build_board(k, srcs, w, a, per_area):
    """The board's areas in w/board<per_area>, and its configuration."""
    top = os.path.join(w, "board%d" % per_area)
    cfg_name = "board-%d" % per_area
    cfg_path = os.path.join(w, cfg_name + ".cfg")
    layout = board_layout(a)
    areas = []
    hud = os.path.join(top, "hudson")
    for tag, fmt, pool in layout:
        if fmt == "msg":
            areas.append((tag, "FE", os.path.join(top, tag.lower()) + "/"))
        elif fmt == "jam":
            areas.append((tag, "JE", os.path.join(top, tag.lower())))
        elif fmt == "squish":
            areas.append((tag, "ME", os.path.join(top, tag.lower())))
        else:
            areas.append((tag, "HE", str(int(tag[5:]) + 1)))
    dests = [("DEST.JAM", "JL", os.path.join(top, "dest", "jam")),
             ("DEST.SQ", "ML", os.path.join(top, "dest", "sq")),
             ("DEST.MSG", "FL", os.path.join(top, "dest", "msg") + "/")]
    filters = [(["*"], ["DEST.*"], dest, crit, stat) for dest, crit, stat in BOARD_FILTERS]
    if os.path.exists(os.path.join(top, ".built")):
        return top, k.config(cfg_name, areas + dests, filters, hud), dests
    note("building the board of %d areas of %d messages" % (a.areas, per_area))
    fresh_dir(top)
    # Per pool: a *.MSG area, and JAM and Squish bases copied from it.
    pools = {}
    for p in range(POOLS):
        m = srcs.msg(per_area, seed=p + 1)
        pj = os.path.join(srcs.src, "bj%d-%d" % (p, per_area), "b")
        ps = os.path.join(srcs.src, "bs%d-%d" % (p, per_area), "b")
        if not os.path.exists(pj + ".jhr"):
            fresh_dir(os.path.dirname(pj))
            srcs.copy("bj%d" % p, per_area, ("P.MSG", "FE", m + "/"), ("P.JAM", "JE", pj))
        if not os.path.exists(ps + ".sqd"):
            fresh_dir(os.path.dirname(ps))
            srcs.copy("bs%d" % p, per_area, ("P.MSG", "FE", m + "/"), ("P.SQ", "ME", ps))
        pools[p] = (m, pj, ps)
    os.makedirs(hud)
    for (tag, fmt, pool), (_, _, path) in zip(layout, areas):
        m, pj, ps = pools[pool]
        if fmt == "msg":
            link_first(m, path, per_area)
        elif fmt in ("jam", "squish"):
            for f in base_files(pj if fmt == "jam" else ps):
                shutil.copyfile(f, path + os.path.splitext(f)[1])
        else:
            srcs.copy("bh%s" % tag, per_area, ("P.MSG", "FE", m + "/"), (tag, "HE", path),
                      hudson=hud)
    open(os.path.join(top, ".built"), "w").close()
    return top, k.config(cfg_name, areas + dests, filters, hud), dests


def part_board(k, srcs, w, a):
    jobs = []
    for per_area in a.board_sizes:
        top, cfg, dests = build_board(k, srcs, w, a, per_area)
        total = a.areas * per_area
        group = "board %dx%d" % (a.areas, per_area)

        def fresh(top=top, cfg=cfg):
            forget_hudson_reads(os.path.join(top, "hudson"))
            fresh_dir(os.path.join(top, "dest"))
            os.makedirs(os.path.join(top, "dest", "msg"))
            k.reset_log(cfg)

        jobs.append(Job(group, "full run (RESCAN)", "kestrune", total, k.argv(cfg), fresh,
                        k.checker(cfg, total), cwd=w))
        jobs.append(Job(group, "nothing new", "kestrune", total, k.argv(cfg, rescan=False),
                        lambda cfg=cfg: k.reset_log(cfg), k.checker(cfg, 0, 0), cwd=w))
    SETTLED.extend(os.path.join(w, "board%d" % s) for s in a.board_sizes)
    return interleave(jobs, a.runs)


# ---------------------------------------------------------------- digests

def digest_of(paths):
    h = hashlib.sha256()
    for top in paths:
        files = [top] if os.path.isfile(top) else sorted(
            os.path.join(d, f) for d, _, fs in os.walk(top) for f in fs)
        for f in files:
            if f.endswith(".log") or os.path.basename(f).lower() in ("lastread", "lastread.bbs"):
                continue
            h.update(os.path.relpath(f, os.path.dirname(top)).encode() + b"\0")
            with open(f, "rb") as fh:
                h.update(fh.read())
    return h.hexdigest()[:16]


def part_digest(k, srcs, w, a, binaries):
    """{label: [digest per binary]}."""
    n = 2000
    out = {}
    d = os.path.join(w, "digest")
    msg = srcs.msg(n)
    jam = srcs.jam(n)
    squish = srcs.squish(n)
    # The header filter has no criterion on the text or the control lines:
    # JAM and Squish sources are decided on without reading their texts.
    for bi, binary in enumerate(binaries):
        for fmt, kind in (("msg", "FE"), ("jam", "JE"), ("squish", "ME"), ("hudson", "HE")):
            for what, crit, stat in (("copy all", EVERYTHING, ""), ("10% STAT", TENTH, STAT),
                                     ("header filter", HEADER_ONLY, STAT)):
                fresh_dir(d)
                hud = os.path.join(d, "hud") if fmt == "hudson" else None
                if hud:
                    os.makedirs(hud)
                path = {"msg": os.path.join(d, "dest") + "/", "hudson": "3"}.get(
                    fmt, os.path.join(d, "dest"))
                if fmt == "msg":
                    os.makedirs(path)
                # Squish copies come from a Squish source, the others from
                # JAM, *.MSG copies from *.MSG.
                src = {"msg": ("SRC", "FE", msg + "/"), "squish": ("SRC", "ME", squish)}.get(
                    fmt, ("SRC", "JE", jam))
                cfg = k.config("digest", [src, ("DEST", kind, path)],
                               [(["SRC"], [], "DEST", crit, stat)], hud)
                k.reset_log(cfg)
                env = dict(os.environ, TZ="UTC")
                subprocess.run(["faketime", "-f", "2026-03-12 20:15:00"] + k.argv(cfg, binary=binary),
                               check=True, cwd=w, env=env, stdout=subprocess.DEVNULL)
                label = "%s -> %s %s (%d messages)" % (
                    {"msg": "*.MSG", "squish": "Squish"}.get(fmt, "JAM"), fmt, what, n)
                out.setdefault(label, []).append(digest_of([d]))
    rmtree(d)
    return out


# ---------------------------------------------------------------- report

def table(jobs):
    out = ["| area | run | program | median s (min-max) | msgs/s | peak RSS MB | result |",
           "|---|---|---|---|---:|---:|---|"]
    for j in jobs:
        out.append("| %s | %s | %s | %.3f (%.3f-%.3f) | %.0f | %.1f | %s |" % (
            j.group, j.label, j.tool, j.median, min(j.times), max(j.times), j.rate,
            j.rss / 1024, j.detail))
    return "\n".join(out)


def targets(jobs):
    lines = []

    def find(group, label):
        for j in jobs:
            if j.group == group and j.label == label:
                return j
        return None

    def check(text, ok):
        lines.append("- %s: %s" % (text, "met" if ok else "MISSED"))

    groups = []
    for j in jobs:
        if j.group not in groups:
            groups.append(j.group)
    for g in groups:
        fmt = g.split()[0]
        every, scan, cp = find(g, "copy all"), find(g, "scan, selects nothing"), \
            find(g, "source base: cp -r")
        toss = find(g, "CrashMail toss into JAM")
        if fmt in ("jam", "squish") and every and toss:
            check("%s: copy-all %.0f msgs/s >= 2 x CrashMail into JAM %.0f (ratio %.2f)"
                  % (g, every.rate, toss.rate, every.rate / toss.rate),
                  every.rate >= 2 * toss.rate)
        if fmt == "msg" and every and cp:
            check("%s: copy-all %.3f s <= 1.15 x cp -r %.3f s (ratio %.2f)"
                  % (g, every.median, cp.median, every.median / cp.median),
                  every.median <= 1.15 * cp.median)
        if fmt in ("jam", "squish") and scan and cp:
            check("%s: scan %.3f s <= 2 x cp -r %.3f s (ratio %.2f)"
                  % (g, scan.median, cp.median, scan.median / cp.median),
                  scan.median <= 2 * cp.median)
    boards = [j for j in jobs if j.label == "nothing new"]
    if len(boards) >= 2:
        small, big = boards[0], boards[-1]
        check("nothing new: %.3f s at %s, %.3f s at %s (ratio %.2f)"
              % (small.median, small.group, big.median, big.group, big.median / small.median),
              big.median <= 1.1 * small.median)
    kes = [j for j in jobs if j.tool == "kestrune"]
    if kes:
        worst = max(kes, key=lambda j: j.rss)
        check("peak memory under 20 MB: at most %.1f MB (%s, %s)"
              % (worst.rss / 1024, worst.group, worst.label), worst.rss < 20 * 1024)
        by_label = {}
        for j in kes:
            by_label.setdefault((j.group.split()[0], j.label), []).append(j)
        for (fmt, label), js in sorted(by_label.items()):
            if len(js) < 2:
                continue
            lo, hi = min(js, key=lambda j: j.count), max(js, key=lambda j: j.count)
            check("memory flat, %s %s: %.1f MB at %d, %.1f MB at %d messages"
                  % (fmt, label, lo.rss / 1024, lo.count, hi.rss / 1024, hi.count),
                  hi.rss <= 1.15 * lo.rss + 512)
    return "\n".join(lines)


# ---------------------------------------------------------------- main

def ints(text):
    return [int(x) for x in text.split(",") if x]


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--kestrune", required=True)
    p.add_argument("--compare", help="a second binary, for the digests")
    p.add_argument("--parts", default="single,board,digest")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--sizes", type=ints, default=[10000, 50000, 100000])
    p.add_argument("--formats", default="jam,squish,msg,hudson")
    p.add_argument("--hudson-sizes", type=ints, default=[2500, 5000])
    p.add_argument("--areas", type=int, default=200)
    p.add_argument("--board-sizes", type=ints, default=[500, 5000])
    p.add_argument("--hudson-boards", type=int, default=2)
    p.add_argument("--work", help="work directory (kept; default: a new one under /tmp)")
    p.add_argument("--keep", action="store_true", help="keep the work directory")
    a = p.parse_args(argv)
    a.formats = a.formats.split(",")
    parts = a.parts.split(",")
    binary = os.path.abspath(a.kestrune)

    # Short paths: CrashMail keeps area paths in 80-byte fields.
    w = a.work or tempfile.mkdtemp(prefix="kb", dir="/tmp")
    os.makedirs(w, exist_ok=True)
    w = os.path.abspath(w)
    started = time.perf_counter()
    loads = [os.getloadavg()[0]]
    try:
        k = Kestrune(binary, w)
        cm = CrashMail(os.path.join(w, "cm"))
        pool = max([2000] + (a.board_sizes if "board" in parts else []) + (
            [min(n, MSG_LIMIT) for n in a.sizes] + a.hudson_sizes if "single" in parts else []))
        srcs = Sources(k, cm, w, pool)
        SETTLED.extend([os.path.join(w, "src"), os.path.join(w, "run"), os.path.join(w, "null")])
        jobs, digests = [], {}
        if "single" in parts:
            jobs += part_single(k, cm, srcs, w, a)
            loads.append(os.getloadavg()[0])
        if "board" in parts:
            jobs += part_board(k, srcs, w, a)
            loads.append(os.getloadavg()[0])
        if "digest" in parts:
            digests = part_digest(k, srcs, w, a,
                                  [binary] + ([os.path.abspath(a.compare)] if a.compare else []))
        note("done in %.0f s" % (time.perf_counter() - started))
        print("load average (1 min) %s during the parts, on %d cores: other work on the machine "
              "slows every column of a round alike" % (" / ".join("%.2f" % x for x in loads),
                                                       os.cpu_count()))
        if jobs:
            print()
            print(table(jobs))
            print()
            print(targets(jobs))
        if digests:
            print()
            head = "| written base | digest" + (" | digest of --compare |" if a.compare else " |")
            print(head)
            print("|---|---|" + ("---|" if a.compare else ""))
            for label, ds in digests.items():
                same = "" if len(ds) < 2 else (" (same)" if ds[0] == ds[1] else " (DIFFERENT)")
                print("| %s | %s |%s" % (label, " | ".join(ds), same))
    finally:
        if not (a.keep or a.work):
            rmtree(w)
        else:
            note("work directory kept: " + w)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
