#!/usr/bin/env python3
"""Prints *.MSG files for a person: header fields, then the body.

  show-msg.py [--lines N] FILE.msg [FILE.msg ...]

The 190-byte FTS-0001 header is decoded field by field; the body follows
with its CR line ends turned into new lines, control lines shown as
"^A" + text, and the code page 850 bytes shown as Unicode.  --lines N
prints at most N body lines of each message (0: all of them).
"""

import argparse
import struct
import sys

HEADER_SIZE = 190

ATTR_NAMES = [
    (0x0001, "Private"), (0x0002, "Crash"), (0x0004, "Received"), (0x0008, "Sent"),
    (0x0010, "File"), (0x0020, "InTransit"), (0x0040, "Orphan"), (0x0080, "KillSent"),
    (0x0100, "Local"), (0x0200, "Hold"), (0x0400, "Unused"), (0x0800, "FileRequest"),
    (0x1000, "ReturnReceiptRequest"), (0x2000, "IsReturnReceipt"), (0x4000, "AuditRequest"),
    (0x8000, "FileUpdateRequest"),
]


def text(raw):
    """A NUL-terminated CP850 field as a printable string."""
    raw = raw.split(b"\0", 1)[0]
    return raw.decode("cp850")


def decode(data):
    if len(data) < HEADER_SIZE:
        raise ValueError("shorter than the %d-byte header" % HEADER_SIZE)
    (times_read, dest_node, orig_node, cost, orig_net, dest_net, dest_zone, orig_zone,
     dest_point, orig_point, reply_to, attr, next_reply) = struct.unpack_from("<13H", data, 164)
    return {
        "from": text(data[0:36]), "to": text(data[36:72]),
        "subject": text(data[72:144]), "date": text(data[144:164]),
        "orig": "%d:%d/%d.%d" % (orig_zone, orig_net, orig_node, orig_point),
        "dest": "%d:%d/%d.%d" % (dest_zone, dest_net, dest_node, dest_point),
        "attr": attr, "times_read": times_read, "cost": cost,
        "reply_to": reply_to, "next_reply": next_reply,
        "body": data[HEADER_SIZE:].split(b"\0", 1)[0],
    }


def body_lines(body):
    for line in body.replace(b"\n", b"").split(b"\r"):
        shown = line.decode("cp850")
        yield "^A" + shown[1:] if shown.startswith("\x01") else shown


def show(path, max_lines, out):
    with open(path, "rb") as f:
        m = decode(f.read())
    attrs = " ".join(n for bit, n in ATTR_NAMES if m["attr"] & bit) or "none"
    out.write("== %s\n" % path)
    out.write("From    : %-36s %s\n" % (m["from"], m["orig"]))
    out.write("To      : %-36s %s\n" % (m["to"], m["dest"]))
    out.write("Subject : %s\n" % m["subject"])
    out.write("Date    : %s\n" % m["date"])
    out.write("Attr    : 0x%04x (%s)   times read %d   reply to %d   next reply %d\n"
              % (m["attr"], attrs, m["times_read"], m["reply_to"], m["next_reply"]))
    out.write("-" * 72 + "\n")
    lines = list(body_lines(m["body"]))
    while lines and lines[-1] == "":
        lines.pop()
    for n, line in enumerate(lines):
        if max_lines and n >= max_lines:
            out.write("[... %d more lines]\n" % (len(lines) - n))
            break
        out.write(line + "\n")
    out.write("\n")


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--lines", type=int, default=0, help="body lines shown per message (0: all)")
    p.add_argument("files", nargs="+")
    a = p.parse_args(argv)
    status = 0
    for path in a.files:
        try:
            show(path, a.lines, sys.stdout)
        except (OSError, ValueError) as e:
            sys.stderr.write("show-msg.py: %s: %s\n" % (path, e))
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
