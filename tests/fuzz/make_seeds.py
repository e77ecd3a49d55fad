#!/usr/bin/env python3
"""Writes the text and record seeds of the fuzz corpus (tests/fuzz/corpus).

The message-base seeds (msg, jam, squish) are written by the program's own
base code: build/fuzz_make_seeds tests/fuzz/corpus.  Run from the top of the
repository: python3 tests/fuzz/make_seeds.py
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(target, name, data):
    if isinstance(data, str):
        data = data.encode("cp850")
    with open(os.path.join(ROOT, target, name), "wb") as f:
        f.write(data)


def field(text, width):
    b = text.encode("cp850")[:width]
    return b + b"\0" * (width - len(b))


CONFIGS = {
    "demo.cfg": open(os.path.join(ROOT, "..", "..", "..", "examples", "demo", "kestrune.cfg"),
                     encoding="cp850").read(),
    "keywords.cfg": """V128OK
; every kind of argument
LOGLEVEL 3
LOGSIZELIMIT -1
LOCKMAXDELAY $100
ADDRESS 2:250/99.1
SQUISHUSERNO 3
FIDOUSERNO 1
JAMUSERNAME Kes Sysop
SQUISHMAXMSG 500
INCLUDE /board/inc.cfg
AREAFILE AREASBBS /board/areas.bbs
AREAFILE SQUISH /board/squish.cfg
AREA LOCAL.JAM "Jam area" JL /board/jam/local
AREA NET.MAIL "Netmail" MN /board/sq/net
AREASWRITTENTO /board/written.txt
FILEAREA UTILS "Utilities" /board/files.bbs /board/files/
AFXREQAREA FIDO.SYSOP
AFXSCAN UTILS
NFASCAN *
FSTSCAN UTIL*
AFLSCAN UTILS
NFAUNSCAN UTILS
ALLFILESLISTING /board/allfiles.txt
FRANCAIS
POPUPONERROR
TRACKKEYWORD
""",
    "filters.cfg": """V128OK
AREA A.ONE "One" FE /board/msg/one/
AREA A.TWO "Two" FL /board/msg/two/
BEGINFILTER
  SCAN A.*
  TO A.TWO
  INCLUDE SUBJECT "kestrune"
  INCLUDE FROM TO "sysop"
  EXCLUDE MESSAGE KLUDGES "spam"
  INCLUDE ORGADDR "2:250/*"
  EXCLUDE DESTADDR "1:*"
  STAT FROM TO SUBJECT PID 10
  MAXMSGS 50
ENDFILTER
BEGINFILTER
  SCAN A.ONE
  TO A.ONE
ENDFILTER
""",
    "blocks.cfg": """V128OK
FILEAREA UTILS "Utilities" /board/files.bbs /board/files/
STATFTR
Hello {MSGFIRSTNAME}, {LOCALADDR} {DISKFREE(,M)} MB free
{FILEAREATAG} {FILEAREADESC(20)} {FILEAREACOUNT} {FILEAREASIZE(,K)}
ENDTXT
AFXFOUNDHDR
{MSGNAME} {AREASFILECOUNT} {AREASFILESIZE} {DATE} {TIME} {{}}
ENDTXT
AFLFILEHDR
{FILEAREAAVGDATE} {UNKNOWN(1,2,3)} {
ENDTXT
NFAMESSAGEFTR
--- {AREASFILECOUNT(10,R)}
ENDTXT
""",
    "lora.cfg": """V128OK
AREAFILE LORA /board/sysmsg.dat
LORAFILES /board/sysfile.dat
MAXIMUSFILES /board/filearea.ctl
""",
}


def sysmsg_record(desc, path, flags, tag, unsupported=0, board=0, non_hudson=0):
    r = bytearray(512)
    r[0:72] = field(desc, 72)
    r[72:168] = field(path, 96)
    r[168] = flags
    r[171:203] = field(tag, 32)
    r[203:205] = struct.pack("<H", unsupported)
    r[205] = board
    r[483:485] = struct.pack("<H", non_hudson)
    return bytes(r)


def sysfile_record(name, download, listfile, tag):
    return field(name, 112) + field(download, 40) + field(listfile, 83) + field(tag, 640 - 235)


def main():
    for name, text in CONFIGS.items():
        put("config", name, text.replace("\n", "\r\n"))
    put("area_files", "areas.bbs", b"\0" + "Origin of the board\r\n"
        "/board/msg/sysop FIDO.SYSOP 2:250/1\r\n"
        "$/board/sq/echo SQ.ECHO\r\n"
        "!/board/jam/echo JAM.ECHO\r\n"
        "; comment\r\n"
        "#/board/passthru PASS.THRU\r\n".encode())
    put("area_files", "squish.cfg", b"\1" + "; Squish.Cfg\r\n"
        "NetArea NETMAIL /board/msg/net\r\n"
        "BadArea BAD_MSGS /board/msg/bad\r\n"
        "DupeArea DUPES /board/msg/dupes -$\r\n"
        "EchoArea FIDO.ECHO /board/sq/fido -$ 2:250/1 2:250/2\r\n"
        "EchoArea PASS.ECHO /board/sq/pass -0\r\n"
        "EchoArea\tTAB.ECHO\t/board/msg/tab\r\n".encode())
    put("area_files", "sysmsg.dat", b"\2" +
        sysmsg_record("Sysop echo", "/board/msg/sysop/", 1, "FIDO.SYSOP") +
        sysmsg_record("Squish net", "/board/sq/net", 2 | 64, "NETMAIL") +
        sysmsg_record("Hudson", "", 1, "HUDSON.ECHO", board=12) +
        sysmsg_record("Unused", "", 0, "") +
        sysmsg_record("Other", "/x", 0, "OTHER", unsupported=1) + b"cut")
    put("file_areas", "sysfile.dat", b"\0" +
        sysfile_record("Utilities", "/board/files/", "", "UTILS") +
        sysfile_record("Docs", "/board/docs", "/board/docs/files.bbs", "DOCS") +
        sysfile_record("No tag", "/board/x/", "", "") + b"cut")
    put("file_areas", "filearea.ctl", b"\1" + "% Maximus\r\n"
        "Area UTILS\r\n  FileInfo Utilities for the sysop\r\n  Download /board/files\r\n"
        "  FileList /board/files/files.bbs\r\nEnd Area\r\n"
        "Area DOCS\r\n  Download /board/docs/\r\nEnd\r\n"
        "Area LAST\r\n".encode())
    put("file_areas", "files.bbs", b"\2" + "UNARC.ZIP  Unarchiver for every archive\r\n"
        "           | second line of the description\r\n"
        "           + third line\r\n"
        "README.TXT Read me first\r\n"
        "linux-6.1.tar.gz  A long name\r\n"
        "\r\n"
        "-- a comment line\r\n"
        "MISSING.ARJ  Not there\r\n".encode())


if __name__ == "__main__":
    main()
