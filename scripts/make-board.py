#!/usr/bin/env python3
"""Builds message areas for the demo board and the benchmarks.

Writes deterministic echomail messages (same count and seed give the same
bytes) as a *.MSG directory (1.msg .. N.msg, 190-byte FTS-0001 headers) and,
on request, the same messages as a type-2+ packet for a tosser.

  make-board.py msg DIR COUNT [--seed S] [--area TAG] [--first N]
  make-board.py pkt FILE COUNT [--seed S] [--area TAG]
  make-board.py request DIR SUBJECT [--sender NAME] [--to NAME]

"request" adds one message to the *.MSG directory DIR, numbered after the
highest one there: a file request from a user at 2:250/12 to ALLFIX, with
SUBJECT (latin-1 characters written as the same CP850 bytes) as the request.

Names and subjects are code page 850 bytes; half of the messages come from
ten regulars (some far more active than others), a few other senders are
written in capitals, some subjects begin with "Re: ", "RE: " or "Re: Re: ".
Bodies (a few hundred bytes to about 40 KB) carry MSGID, PID (missing in
about 4% of the messages), sometimes REPLY, TZUTC and CHRS kludges, quoted
and wrapped text, a tear line, an origin line, SEEN-BY and PATH lines.

The generator draws from random.Random(seed) only, so the bytes depend on
COUNT and --seed alone (and --area in a packet); the first K messages of a
larger board are the K messages of a smaller one with the same seed.
"""

import argparse
import os
import random
import struct
import sys

FIRST = ["Jean", "Marie", "Fran\x87ois", "Ren\x82e", "Andr\x82", "Bob", "Alice", "Hans",
         "J\x81rgen", "Sylvie", "Ang\x82lique", "Paul", "Chlo\x82", "No\x89l", "Ivan",
         "Kees", "Dani\x8Ala", "Gis\x8Ale", "Tom", "Mike", "Steve", "C\x82line", "Ana",
         "Bj\x94rn", "Pierre"]
LAST = ["Dupont", "Martin", "Fran\x87ais", "M\x81ller", "Smith", "Lef\x8Avre", "Durand",
        "Schr\x94der", "Garc\xA1a", "Janssen", "Bernard", "Petit", "Moreau", "Lauren\x87on",
        "Nilsson", "Rossi", "Brown", "Fontaine", "Girard", "Roux"]
TOPICS = ["OS/2 Warp and the new tosser", "Squish base maintenance", "JAM or Squish?",
          "Nodelist update", "Looking for a file", "Modem settings", "BBS software",
          "Echomail rules", "Points and bosses", "Fido history", "Welcome", "Test",
          "Vid\x82o drivers", "Probl\x8Ame de r\x82seau", "Files areas", "Statistics",
          "Hudson base limits", "Upgrading the BBS", "Mailer configuration",
          "Netmail routing", "Weekend meeting", "Tea or coffee"]
WORDS = ("the a of and to in is that for on with as by at from this be or an are it "
         "message base area echo node net zone point mail file request tosser "
         "reader sysop board modem line system config upgrade version today night "
         "r\x82seau fichier donn\x82es syst\x8Ame \x82cran m\x82moire").split()
PIDS = ["GoldED+ 1.1.5", "timEd/2 1.10", "MsgEd 4.30", "Squish 1.11", "FastEcho 1.46",
        "Crashmail II", "InterMail 2.29", "Maximus 3.01"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]

AREA_DEFAULT = "DEMO.ECHO"
ORIG_NET = 250


def ascii_upper(text):
    """Capitals for a..z only: the CP850 accented bytes stay as they are."""
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in text)


# The echo's regulars, most active first: half of the messages come from
# them, the first ones far more often than the last ones.
REGULARS = ["Fran\x87ois Lef\x8Avre", "Bob Janssen", "Gis\x8Ale M\x81ller", "Hans Schr\x94der",
            "Ang\x82lique Moreau", "Kees Smith", "Bj\x94rn Nilsson", "Sylvie Garc\xA1a",
            "Ivan Rossi", "No\x89l Fontaine"]


def name(rng):
    return rng.choice(FIRST) + " " + rng.choice(LAST)


def sender_name(rng):
    if rng.random() < 0.5:
        return REGULARS[int(len(REGULARS) * rng.random() ** 2)]
    return name(rng)


def addressee_name(rng):
    if rng.random() < 0.3:
        return rng.choice(["All", "All", "Sysop", "Everybody"])
    return sender_name(rng)


def paragraph(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words)).capitalize() + "."


def wrap(text, width=72):
    lines, line = [], ""
    for word in text.split(" "):
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = word if not line else line + " " + word
    if line:
        lines.append(line)
    return lines


def message(rng, i, area):
    """One message as a dict of header fields and body bytes (CR lines)."""
    origin_node = rng.randint(1, 400)
    point = rng.choice([0, 0, 0, 1, 5])
    sender = sender_name(rng)
    if rng.random() < 0.05 and sender not in REGULARS:
        sender = ascii_upper(sender)  # as some old readers write names
    to = addressee_name(rng)
    subject = rng.choice(TOPICS)
    reply = rng.random()
    if reply < 0.3:
        subject = "Re: " + subject
    elif reply < 0.33:
        subject = ("RE: " if reply < 0.31 else "Re: Re: ") + subject
    year = rng.randint(2019, 2026)
    date = "%02d %s %02d  %02d:%02d:%02d" % (
        rng.randint(1, 28), MONTHS[rng.randint(0, 11)], year % 100,
        rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))
    addr = "2:%d/%d" % (ORIG_NET, origin_node) + (".%d" % point if point else "")
    kl = ["MSGID: %s %08x" % (addr, rng.getrandbits(32))]
    if subject.upper().startswith("RE: ") and i > 1:
        kl.append("REPLY: 2:%d/%d %08x" % (ORIG_NET, rng.randint(1, 400), rng.getrandbits(32)))
    pid = rng.choice(PIDS) if rng.random() > 0.04 else None
    if pid:
        kl.append("PID: " + pid)
    if rng.random() < 0.3:
        kl.append("TZUTC: 0100")
    if rng.random() < 0.4:
        kl.append("CHRS: CP850 2")
    lines = []
    if rng.random() < 0.4:
        lines.append(" %s> %s" % ("".join(w[0] for w in to.split()), paragraph(rng, 8)[:70]))
        lines.append("")
    size = rng.choice([1, 1, 1, 2, 2, 3, 4, 8]) if rng.random() > 0.02 else 200
    for _ in range(size):
        lines.extend(wrap(paragraph(rng, rng.randint(5, 60))))
        lines.append("")
    lines.append("--- " + (pid or ""))
    lines.append(" * Origin: A Kestrune demo board (%s)" % addr)
    lines.append("SEEN-BY: %d/1 %d" % (ORIG_NET, origin_node))
    body = "".join("\x01" + k + "\r" for k in kl) + "".join(l + "\r" for l in lines)
    body += "\x01PATH: %d/%d 1\r" % (ORIG_NET, origin_node)
    return {
        "from": sender, "to": to, "subject": subject, "date": date,
        "orig_node": origin_node, "orig_net": ORIG_NET, "dest_node": 1, "dest_net": ORIG_NET,
        "zone": 2, "orig_point": point, "area": area,
        "body": body.encode("latin-1"),
    }


def messages(count, seed, area):
    rng = random.Random(seed)
    for i in range(1, count + 1):
        yield message(rng, i, area)


def fixed(text, width):
    raw = text.encode("latin-1")[: width - 1]
    return raw + b"\0" * (width - len(raw))


def msg_header(m):
    return (fixed(m["from"], 36) + fixed(m["to"], 36) + fixed(m["subject"], 72)
            + fixed(m["date"], 20)
            + struct.pack("<13H", 0, m["dest_node"], m["orig_node"], 0, m["orig_net"],
                          m["dest_net"], m["zone"], m["zone"], 0, m["orig_point"],
                          0, 0x0008, 0))


def write_msg(directory, count, seed, area, first):
    os.makedirs(directory, exist_ok=True)
    for n, m in enumerate(messages(count, seed, area), start=first):
        with open(os.path.join(directory, "%d.msg" % n), "wb") as f:
            f.write(msg_header(m))
            f.write(m["body"] + b"\0")


def write_pkt(path, count, seed, area):
    with open(path, "wb") as f:
        # Type-2+ packet header, 2:250/99 -> 2:250/1.
        f.write(struct.pack("<11H", 99, 1, 2026, 0, 1, 0, 0, 0, 0, 2, ORIG_NET))
        f.write(struct.pack("<H", ORIG_NET))        # destination net
        f.write(bytes([0xFE, 0]))                   # product code low, revision major
        f.write(b"\0" * 8)                          # password
        f.write(struct.pack("<HH", 2, 2))           # zones (FSC-0001)
        f.write(struct.pack("<H", 0))               # auxiliary net
        f.write(struct.pack("<H", 0x0100))          # capability word, byte-swapped copy
        f.write(bytes([0, 0]))                      # product code high, revision minor
        f.write(struct.pack("<H", 0x0001))          # capability word
        f.write(struct.pack("<HHHH", 2, 2, 0, 0))   # zones, points
        f.write(b"\0" * 4)                          # product data
        for m in messages(count, seed, area):
            f.write(struct.pack("<7H", 2, m["orig_node"], m["dest_node"], m["orig_net"],
                                m["dest_net"], 0, 0))
            f.write(fixed(m["date"], 20))
            for field, width in (("to", 36), ("from", 36), ("subject", 72)):
                f.write(m[field].encode("latin-1")[: width - 1] + b"\0")
            f.write(b"AREA:" + area.encode() + b"\r" + m["body"] + b"\0")
        f.write(b"\0\0")


def write_request(directory, subject, sender, to):
    os.makedirs(directory, exist_ok=True)
    numbers = [int(n[:-4]) for n in os.listdir(directory)
               if n.lower().endswith(".msg") and n[:-4].isdigit()]
    m = {"from": sender, "to": to, "subject": subject, "date": "12 Mar 26  20:15:00",
         "orig_node": 12, "orig_net": ORIG_NET, "dest_node": 1, "dest_net": ORIG_NET,
         "zone": 2, "orig_point": 0}
    body = ("\x01MSGID: 2:%d/12 1a2b3c4d\r\x01PID: GoldED+ 1.1.5\r"
            "Files, please.\r" % ORIG_NET).encode("latin-1")
    path = os.path.join(directory, "%d.msg" % (max(numbers, default=0) + 1))
    with open(path, "wb") as f:
        f.write(msg_header(m))
        f.write(body + b"\0")


def main(argv):
    if argv[:1] == ["request"]:
        p = argparse.ArgumentParser(description="Posts a file request to ALLFIX.")
        p.add_argument("directory")
        p.add_argument("subject")
        p.add_argument("--sender", default="Ang\x82lique Moreau")
        p.add_argument("--to", default="ALLFIX")
        a = p.parse_args(argv[1:])
        write_request(a.directory, a.subject, a.sender, a.to)
        return 0
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("kind", choices=["msg", "pkt"])
    p.add_argument("target")
    p.add_argument("count", type=int)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--area", default=AREA_DEFAULT)
    p.add_argument("--first", type=int, default=1, help="number of the first *.MSG file")
    a = p.parse_args(argv)
    if a.kind == "msg":
        write_msg(a.target, a.count, a.seed, a.area, a.first)
    else:
        write_pkt(a.target, a.count, a.seed, a.area)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
