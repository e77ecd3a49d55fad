#!/usr/bin/env python3
"""Reads every message of a JAM base through JamNNTPd.

  nntp_dump.py BASEPATH [--group NAME]

BASEPATH is the base without extension; its four files are found whatever
the case of their extensions.  The script copies them into a work
directory with the lower-case names JamNNTPd opens, starts JamNNTPd on a
loopback port (inside a private network namespace when `unshare -n`
works, else on 127.0.0.1 with a free port and an allow-list of 127.0.0.1),
reads GROUP and ARTICLE for every article number, stops the server and
prints one block per article, texts as hexadecimal bytes:

    group <count> <first> <last>
    article <n>
    from <hex>          sender name (X-JAM-From, address removed)
    orig <text>         the address given with it, when any
    to <hex>
    dest <text>         the address given with it, when any
    subject <hex>
    kludge <hex>        control line as the base holds it ("MSGID: ...",
                        "PID: ...", FTS kludges whole), in header order
    seenby <hex>        SEEN-BY sub-field value
    references <text>   the References header, when any (JamNNTPd makes it
                        from the message's reply-to link)
    body <hex>          the body lines, each followed by CR
    end

An article the server refuses gives "error <n> <status line>".  JamNNTPd
1.3 built for 64 bits reads .jdx records of 16 bytes (two unsigned longs):
its copy of the index is given each 8-byte record padded to 16 bytes.

Only the Python 3 standard library is used.  Exit status 0 on success, 2
when jamnntpd is not installed, 1 on any other failure.
"""

import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

JAMNNTPD = "/usr/sbin/jamnntpd"
NS_PORT = 41119

# Article headers that carry the base's control lines, and the prefix the
# control line has in the base.
KLUDGE_HEADERS = {
    b"X-JAM-MSGID": b"MSGID: ",
    b"X-JAM-REPLYID": b"REPLY: ",
    b"X-JAM-PID": b"PID: ",
    b"X-JAM-TRACE": b"VIA: ",
    b"X-JAM-FTSKLUDGE": b"",
}


def find_file(directory, name):
    """The entry of directory whose name equals name in any case."""
    exact = os.path.join(directory, name)
    if os.path.exists(exact):
        return exact
    for entry in sorted(os.listdir(directory)):
        if entry.lower() == name.lower():
            return os.path.join(directory, entry)
    return None


def stage(base_path, dest):
    directory = os.path.dirname(os.path.abspath(base_path)) or "."
    name = os.path.basename(base_path)
    for ext in ("jhr", "jdt", "jdx", "jlr"):
        src = find_file(directory, name + "." + ext)
        if src is None:
            raise RuntimeError("no %s.%s (any case) in %s" % (name, ext, directory))
        shutil.copyfile(src, dest + "." + ext)


def is_64bit(path):
    with open(path, "rb") as f:
        head = f.read(5)
    return head[:4] == b"\x7fELF" and head[4] == 2


def stretch_index(path):
    with open(path, "rb") as f:
        data = f.read()
    out = bytearray()
    for i in range(0, len(data) - len(data) % 8, 8):
        out += data[i:i + 8] + b"\x00" * 8
    with open(path, "wb") as f:
        f.write(out)


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.file = self.sock.makefile("rb")

    def line(self):
        ln = self.file.readline()
        if not ln:
            raise RuntimeError("the server closed the connection")
        return ln.rstrip(b"\r\n")

    def command(self, text):
        self.sock.sendall(text.encode("latin-1") + b"\r\n")
        return self.line()

    def multiline(self):
        lines = []
        while True:
            ln = self.line()
            if ln == b".":
                return lines
            if ln.startswith(b".."):
                ln = ln[1:]
            lines.append(ln)

    def close(self):
        try:
            self.command("QUIT")
        except (OSError, RuntimeError):
            pass
        self.sock.close()


def split_address(value):
    if value.endswith(b">") and b" <" in value:
        name, _, addr = value[:-1].rpartition(b" <")
        return name, addr.decode("latin-1")
    return value, ""


def print_article(out, number, lines):
    try:
        sep = lines.index(b"")
    except ValueError:
        sep = len(lines)
    head, body = lines[:sep], lines[sep + 1:]
    fields = {}
    kludges, seenby = [], []
    for h in head:
        key, _, value = h.partition(b": ")
        if key in (b"X-JAM-From", b"X-JAM-To", b"Subject", b"References"):
            fields[key] = value
        elif key in KLUDGE_HEADERS:
            kludges.append(KLUDGE_HEADERS[key] + value)
        elif key == b"X-JAM-SEENBY2D":
            seenby.append(value)
    frm, orig = split_address(fields.get(b"X-JAM-From", b""))
    to, dest = split_address(fields.get(b"X-JAM-To", b""))
    out.write("article %d\n" % number)
    out.write("from %s\n" % frm.hex())
    if orig:
        out.write("orig %s\n" % orig)
    out.write("to %s\n" % to.hex())
    if dest:
        out.write("dest %s\n" % dest)
    out.write("subject %s\n" % fields.get(b"Subject", b"").hex())
    for k in kludges:
        out.write("kludge %s\n" % k.hex())
    for s in seenby:
        out.write("seenby %s\n" % s.hex())
    if b"References" in fields:
        out.write("references %s\n" % fields[b"References"].decode("latin-1"))
    out.write("body %s\n" % b"".join(ln + b"\r" for ln in body).hex())
    out.write("end\n")


def dump(port, group, out):
    c = Client(port)
    greeting = c.line()
    if not greeting.startswith(b"20"):
        raise RuntimeError("greeting: %r" % greeting)
    c.command("MODE READER")
    r = c.command("GROUP " + group).decode("latin-1")
    if not r.startswith("211"):
        raise RuntimeError("GROUP %s: %s" % (group, r))
    count, first, last = (int(x) for x in r.split()[1:4])
    out.write("group %d %d %d\n" % (count, first, last))
    if count:
        for n in range(first, last + 1):
            r = c.command("ARTICLE %d" % n)
            if r.startswith(b"220"):
                print_article(out, n, c.multiline())
            else:
                out.write("error %d %s\n" % (n, r.decode("latin-1")))
    c.close()


def wait_for(port, proc):
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            if proc.poll() is not None:
                break
            time.sleep(0.1)
    raise RuntimeError("jamnntpd did not start")


def serve_and_dump(work, port, group):
    log = open(os.path.join(work, "jamnntpd.out"), "wb")
    proc = subprocess.Popen(
        [JAMNNTPD, "-port", str(port), "-max", "2",
         "-groups", os.path.join(work, "groups"), "-allow", os.path.join(work, "allow"),
         "-users", os.path.join(work, "users"), "-xlat", os.path.join(work, "xlat"),
         "-logfile", os.path.join(work, "jamnntpd.log"), "-noecholog", "-noencode",
         "-def_flowed", "off", "-def_showto", "off"],
        stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
        env=dict(os.environ, TZ="UTC"))
    try:
        wait_for(port, proc)
        dump(port, group, sys.stdout)
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        log.close()


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def prepare(work, base_path, group):
    stage(base_path, os.path.join(work, "base"))
    if is_64bit(JAMNNTPD):
        stretch_index(os.path.join(work, "base.jdx"))
    with open(os.path.join(work, "groups"), "w") as f:
        f.write("%s A 2:250/1 %s\n" % (group, os.path.join(work, "base")))
    with open(os.path.join(work, "allow"), "w") as f:
        f.write("127.0.0.1 * -\n")
    open(os.path.join(work, "users"), "w").close()
    # No character translation; keep byte 0x8D.  JamNNTPd refuses every
    # connection when the file has no "post" line.
    with open(os.path.join(work, "xlat"), "w") as f:
        f.write('read * x-unchanged -keepsoftcr\npost * ""\n')


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("base")
    p.add_argument("--group", default="KES.TEST")
    p.add_argument("--inner", help=argparse.SUPPRESS)
    args = p.parse_args()
    if not os.access(JAMNNTPD, os.X_OK):
        sys.stderr.write("nntp_dump.py: %s is not installed\n" % JAMNNTPD)
        return 2
    try:
        if args.inner:
            # Inside the private network namespace: only a loopback to bring up.
            subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
            serve_and_dump(args.inner, NS_PORT, args.group)
            return 0
        with tempfile.TemporaryDirectory(prefix="kesnntp") as work:
            prepare(work, args.base, args.group)
            in_ns = (shutil.which("unshare") and shutil.which("ip") and
                     subprocess.run(["unshare", "-n", "true"],
                                    stderr=subprocess.DEVNULL).returncode == 0)
            if in_ns:
                sys.stdout.flush()
                r = subprocess.run(["unshare", "-n", sys.executable, os.path.abspath(__file__),
                                    args.base, "--group", args.group, "--inner", work])
                return r.returncode
            serve_and_dump(work, free_port(), args.group)
            return 0
    except (OSError, RuntimeError, subprocess.CalledProcessError) as e:
        sys.stderr.write("nntp_dump.py: %s\n" % e)
        return 1


if __name__ == "__main__":
    sys.exit(main())
