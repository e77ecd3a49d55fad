#!/usr/bin/env python3
"""FidoNet type-2+ packets for the interoperability tests.

  ftn.py gen N OUT.pkt [--seed S] [--area TAG] [--big K]
      Writes a packet of N generated echomail messages for area TAG, from
      2:250/99 to 2:250/1.  The same N and seed give the same bytes.
      Message 1 has the longest names (35) and subject (71) a packet can
      carry; message K (when given) has a body of about 70 000 bytes.

  ftn.py decode PKT
      Prints every message of a packet, one field per line, texts as
      hexadecimal bytes so that a test can read them back exactly:

        packet <orig z:n/f.p> <dest z:n/f.p> <count>
        message <i>
        orig <net>/<node>
        dest <net>/<node>
        attr <n>
        cost <n>
        date <hex>
        to <hex>
        from <hex>
        subject <hex>
        text <hex>          (everything up to the terminating NUL)
        end

Only the Python 3 standard library is used.
"""

import argparse
import random
import struct
import sys

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun",
          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]

ORIG = (2, 250, 99, 0)
DEST = (2, 250, 1, 0)

FIRST = [b"Alain", b"Beatrice", b"Carl", b"Dani\x8ala", b"Eric", b"Fran\x87oise",
         b"Gunnar", b"H\x82l\x8ane", b"Ivo", b"J\x81rgen", b"Kari", b"L\x82a",
         b"Mika", b"No\x89l", b"Ole", b"Paolo", b"Quentin", b"Ren\x82e", b"Sven",
         b"Tom\xa0s", b"Ulla", b"Vera", b"Wim", b"Xavier", b"Yann", b"Zo\x89"]
LAST = [b"Andersen", b"Bouchard", b"Castellano", b"Dupr\x82", b"Eklund",
        b"Fran\x87ais", b"Garc\xa1a", b"Hoffmann", b"Ib\x8d\xa4ez", b"Jansen",
        b"Kowalski", b"Lef\x8avre", b"M\x81ller", b"Nordstr\x94m", b"Olsen",
        b"Petit", b"Quist", b"Rossi", b"Sch\x84fer", b"Tanaka"]
WORDS = (b"echo mail node point net zone tosser packet message area sysop "
         b"bulletin board modem baud archive nodelist route hub uplink "
         b"the a of and to in is it for on with as this that be at by "
         b"caf\x82 na\x8bve r\x82sum\x82 \x8atre gar\x87on ma\x8ctre").split()


def name(rng):
    return rng.choice(FIRST) + b" " + rng.choice(LAST)


def sentence(rng):
    n = rng.randint(4, 14)
    words = [rng.choice(WORDS) for _ in range(n)]
    s = b" ".join(words)
    return s[:1].upper() + s[1:] + b"."


def wrap(text, width):
    out, line = [], b""
    for w in text.split(b" "):
        if line and len(line) + 1 + len(w) > width:
            out.append(line)
            line = w
        else:
            line = line + b" " + w if line else w
    if line:
        out.append(line)
    return out


def body(rng, target, quote_from):
    """Lines of about target bytes: wrapped paragraphs, a long unwrapped
    one, indented blocks, quotes and empty lines."""
    lines, size = [], 0
    while size < target:
        kind = rng.random()
        if kind < 0.6:
            par = b" ".join(sentence(rng) for _ in range(rng.randint(1, 6)))
            new = wrap(par, rng.choice((60, 72, 79)))
        elif kind < 0.7:
            new = [b" ".join(sentence(rng) for _ in range(rng.randint(3, 12)))]
        elif kind < 0.85:
            new = [b"    " + sentence(rng) for _ in range(rng.randint(1, 4))]
        else:
            ini = b"".join(w[:1] for w in quote_from.split()[:2])
            new = [b" " + ini + b"> " + sentence(rng) for _ in range(rng.randint(1, 3))]
        new.append(b"")
        lines.extend(new)
        size += sum(len(x) + 1 for x in new)
    return lines


def fts_date(rng):
    year = rng.randint(1995, 2025)
    return b"%02d %s %02d  %02d:%02d:%02d" % (
        rng.randint(1, 28), MONTHS[rng.randint(0, 11)].encode(), year % 100,
        rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))


def address(rng):
    zone = rng.randint(1, 3)
    point = rng.choice((0, 0, 0, rng.randint(1, 99)))
    text = "%d:%d/%d" % (zone, rng.randint(1, 999), rng.randint(1, 999))
    if point:
        text += ".%d" % point
    return text.encode()


def gen_messages(n, seed, area, big):
    rng = random.Random(seed)
    msgs, msgids = [], []
    for i in range(1, n + 1):
        if i == 1:
            frm = b"A" * 20 + b" " + b"B" * 14
            to = b"C" * 35
            subject = (b"Long subject " * 6)[:71]
        else:
            frm = name(rng)
            to = rng.choice((b"All", b"Sysop", name(rng), name(rng)))
            subject = b" ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 8)))[:71]
        reply = None
        if msgids and rng.random() < 0.3:
            reply = rng.choice(msgids)
            subject = (b"Re: " + subject)[:71]
        orig = address(rng)
        msgid = b"%s %08x" % (orig, rng.getrandbits(32))
        msgids.append(msgid)
        kludges = [b"MSGID: " + msgid]
        if reply:
            kludges.append(b"REPLY: " + reply)
        kludges.append(b"PID: FTNPY 1.0")
        if rng.random() < 0.3:
            kludges.append(b"TZUTC: %s%04d" % (rng.choice((b"", b"-")), rng.choice((0, 100, 200, 500))))
        if rng.random() < 0.5:
            kludges.append(b"CHRS: CP850 2")
        target = 70000 if i == big else rng.choice((40, 300, 1200, 4000, 9000))
        lines = body(rng, target, frm)
        lines.append(b"--- ftn.py")
        lines.append(b" * Origin: Generated board (%s)" % orig)
        text = b"AREA:" + area + b"\r"
        text += b"".join(b"\x01" + k + b"\r" for k in kludges)
        text += b"".join(ln + b"\r" for ln in lines)
        text += b"SEEN-BY: 250/1 99\r"
        text += b"\x01PATH: 250/99\r"
        msgs.append(dict(date=fts_date(rng), to=to, frm=frm, subject=subject,
                         attr=0, cost=0, text=text))
    return msgs


def write_packet(path, msgs, orig=ORIG, dest=DEST):
    oz, onet, onode, op = orig
    dz, dnet, dnode, dp = dest
    head = bytearray(58)
    struct.pack_into("<12H", head, 0, onode, dnode, 2024, 0, 2, 3, 4, 5, 0, 2, onet, dnet)
    head[24] = 0xFE                                 # no registered product code
    head[25] = 1
    struct.pack_into("<4H", head, 34, oz, dz, 0, 0x0100)   # zones, aux net, cw copy
    struct.pack_into("<5H", head, 44, 0x0001, oz, dz, op, dp)
    with open(path, "wb") as f:
        f.write(head)
        for m in msgs:
            f.write(struct.pack("<7H", 2, onode, dnode, onet, dnet, m["attr"], m["cost"]))
            for key, limit in (("date", 20), ("to", 36), ("frm", 36), ("subject", 72)):
                value = m[key]
                assert b"\x00" not in value and len(value) < limit, (key, value)
                f.write(value + b"\x00")
            assert b"\x00" not in m["text"]
            f.write(m["text"] + b"\x00")
        f.write(b"\x00\x00")


class PacketError(Exception):
    pass


def cstring(data, pos, limit, what):
    end = data.find(b"\x00", pos, pos + limit)
    if end < 0:
        raise PacketError("%s at offset %d not terminated within %d bytes" % (what, pos, limit))
    return data[pos:end], end + 1


def read_packet(data):
    if len(data) < 58:
        raise PacketError("packet shorter than its 58-byte header")
    h = struct.unpack_from("<12H", data, 0)
    if h[9] != 2:
        raise PacketError("not a type-2 packet (type %d)" % h[9])
    qoz, qdz, _, cw_copy = struct.unpack_from("<4H", data, 34)
    cw, oz, dz, op, dp = struct.unpack_from("<5H", data, 44)
    plus = cw & 1 and cw_copy == ((cw & 0xFF) << 8 | cw >> 8)
    head = dict(orig=(oz if plus else qoz, h[10], h[0], op if plus else 0),
                dest=(dz if plus else qdz, h[11], h[1], dp if plus else 0))
    pos, msgs = 58, []
    while True:
        if pos + 2 > len(data):
            raise PacketError("packet ends without its closing zero word")
        (kind,) = struct.unpack_from("<H", data, pos)
        if kind == 0:
            break
        if kind != 2 or pos + 14 > len(data):
            raise PacketError("bad message header at offset %d" % pos)
        _, onode, dnode, onet, dnet, attr, cost = struct.unpack_from("<7H", data, pos)
        pos += 14
        date, pos = cstring(data, pos, 20, "date")
        to, pos = cstring(data, pos, 36, "to")
        frm, pos = cstring(data, pos, 36, "from")
        subject, pos = cstring(data, pos, 72, "subject")
        end = data.find(b"\x00", pos)
        if end < 0:
            raise PacketError("message text at offset %d not terminated" % pos)
        msgs.append(dict(orig=(onet, onode), dest=(dnet, dnode), attr=attr, cost=cost,
                         date=date, to=to, frm=frm, subject=subject, text=data[pos:end]))
        pos = end + 1
    return head, msgs


def cmd_gen(args):
    msgs = gen_messages(args.n, args.seed, args.area.encode("latin-1"), args.big)
    write_packet(args.out, msgs)


def cmd_decode(args):
    with open(args.packet, "rb") as f:
        head, msgs = read_packet(f.read())
    out = sys.stdout
    out.write("packet %d:%d/%d.%d %d:%d/%d.%d %d\n" % (head["orig"] + head["dest"] + (len(msgs),)))
    for i, m in enumerate(msgs, 1):
        out.write("message %d\n" % i)
        out.write("orig %d/%d\n" % m["orig"])
        out.write("dest %d/%d\n" % m["dest"])
        out.write("attr %d\ncost %d\n" % (m["attr"], m["cost"]))
        for key in ("date", "to", "frm", "subject", "text"):
            out.write("%s %s\n" % ("from" if key == "frm" else key, m[key].hex()))
        out.write("end\n")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = p.add_subparsers(dest="cmd", required=True)
    g = sub.add_parser("gen")
    g.add_argument("n", type=int)
    g.add_argument("out")
    g.add_argument("--seed", type=int, default=1)
    g.add_argument("--area", default="KES.TEST")
    g.add_argument("--big", type=int, default=0)
    g.set_defaults(func=cmd_gen)
    d = sub.add_parser("decode")
    d.add_argument("packet")
    d.set_defaults(func=cmd_decode)
    args = p.parse_args()
    try:
        args.func(args)
    except PacketError as e:
        sys.exit("ftn.py: %s" % e)


if __name__ == "__main__":
    main()
