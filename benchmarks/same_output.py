#!/usr/bin/env python3
"""Checks that two builds of projdup behave the same, byte for byte, before a faster one lands.

    benchmarks/same_output.py OLD NEW [cases]      (default: 300 cases)

Runs both binaries on the sample workspace (each project, three new names) and on `cases`
generated workspaces, each in a fresh copy at the same path, and compares the exit code, every
byte written to the console and every file and folder left behind. The generated project files
mix what the tool treats specially: details headers, paths in the project's directory that name
files (some in another letter case), folders and nothing, paths through "..", fields split by
commas and ended by NUL, lines longer than a read buffer, settings files that name the old
directory, names already taken. The tool's pause at its end is skipped with a small preloaded
library, built here with cc. Prints each case that differs and exits 1 if any does.
"""
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile

NO_PAUSE = r"""
#include <time.h>
int nanosleep(const struct timespec *a, struct timespec *b) { (void)a; (void)b; return 0; }
int clock_nanosleep(clockid_t c, int f, const struct timespec *a, struct timespec *b) {
  (void)c; (void)f; (void)a; (void)b; return 0;
}
"""


def make_generated(root, seed):
    """Writes workspace `seed` under root/ws; returns the answers to give."""
    rnd = random.Random(seed)
    ws = os.path.join(root, "ws")
    eol = b"\r\n" if rnd.random() < 0.8 else b"\n"
    names = ["blink", "uart", "adc"][: rnd.randint(1, 3)]
    selection = rnd.randrange(len(names))
    name = names[selection]
    for each in names:
        os.makedirs(os.path.join(ws, each))
    lines = [b"[WORKSPACE]", b'"ws" "' + ws.encode() + b'"', b"[PROJECTS]"]
    for each in names:
        d = os.path.join(ws, each).encode()
        lines.append(b'"%s" "%s" "%s/%s.hwp" 0' % (each.encode(), d, d, each.encode()))
    if rnd.random() < 0.2:
        for i in range(rnd.randint(1, 25)):
            lines.append(b'"p%d" "/x/p%d" "/x/p%d/p%d.hwp" 0' % (i, i, i, i))
    lines += [b"[INFORMATION]", b'"generated"']
    with open(os.path.join(ws, "ws.hws"), "wb") as f:
        f.write(eol.join(lines) + eol)

    d = os.path.join(ws, name)
    db = d.encode()
    seven = ["defaultsession.hsf", name + ".tps", name + ".nav", name + "start.src", name + ".c",
             "types_beep.c", "types_beep.h"]
    for each in seven:
        if rnd.random() < 0.9:
            body = b"; " + each.encode() + eol
            if rnd.random() < 0.5:
                body += b'"' + db + b'/inc"' + eol
            if rnd.random() < 0.2:
                body += b'"' + db + b'" "' + db + b'/x"' + eol
            with open(os.path.join(d, each), "wb") as f:
                f.write(body)
    present = []
    for i in range(rnd.randint(0, 6)):
        folder = rnd.choice(["", "inc/", "lib/", "Sub/deep/"])
        path = folder + rnd.choice(["util", "io", "Main", "x"]) + str(i)
        path += rnd.choice([".c", ".h", ".lib"])
        os.makedirs(os.path.dirname(os.path.join(d, path)), exist_ok=True)
        with open(os.path.join(d, path), "wb") as f:
            f.write(b"content " + path.encode() + eol)
        present.append(path)
    if rnd.random() < 0.2:
        with open(os.path.join(db, b"caf\xe9.c"), "wb") as f:
            f.write(b"x")
    if rnd.random() < 0.2:
        os.makedirs(os.path.join(d, "Debug"))

    project = []
    if rnd.random() < 0.9:
        project.append(b"[PROJECT_DETAILS]")
        project.append(b'"%s" "%s" "%s/%s.hwp" "H8S/2600 Advanced"' % (name.encode(), db, db,
                                                                      name.encode()))
    project.append(b"[FILES]")
    for i in range(rnd.randint(5, 60)):
        r = rnd.random()
        if r < 0.25 and present:
            path = rnd.choice(present)
            if rnd.random() < 0.2:
                path = path.upper()
            project.append(b'"' + db + b"/" + path.encode() + b'" "C source"')
        elif r < 0.4:
            project.append(b'"%s/absent%d.c" "C source"' % (db, i))
        elif r < 0.5:
            project.append(b'\t-include="%s/include%d" -nologo' % (db, i))
        elif r < 0.55:
            project.append(b'"' + db + b'/../shared/x.h"')
        elif r < 0.6:
            project.append(b'"%s" "%s/inc",%s/a.c,"q,%s"' % (db, db, db, db))
        elif r < 0.65:
            project.append(b'  "%s2/x.c" "%s_lib/y.c"' % (db, db))
        elif r < 0.7:
            project.append(b'"%s/%sstart.src"' % (db, name.encode()))
        elif r < 0.75:
            project.append(b'"%s/%s.c"' % (db, name.encode()))
        elif r < 0.78:
            project.append(b'a\x00"%s/nul.c" "%s"' % (db, db))
        elif r < 0.8:
            long_part = b"y" * rnd.choice([100, 70000, 140000])
            project.append(b'"%s/long" %s "%s"' % (db, long_part, db))
        elif r < 0.83:
            project.append(b"[PROJECT_DETAILS]")
        elif r < 0.86:
            project.append(b'"%s" "%s/Debug"' % (name.encode(), db))
        elif r < 0.9:
            project.append(b"")
        else:
            project.append(b'"other" "/elsewhere/%d.c"' % i)
    body = eol.join(project)
    if rnd.random() < 0.8:
        body += eol
    with open(os.path.join(d, name + ".hwp"), "wb") as f:
        f.write(body)
    new_name = rnd.choice([name + "2", "copy", "New", name + "2", "copy2", names[0],
                           name.upper() + "x"])
    return "%s\n%d\n%s\n" % (os.path.join(ws, "ws.hws"), selection + 1, new_name)


def make_sample(root, selection, new_name):
    """Copies the sample workspace to root with its paths filled in; returns the answers."""
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample")
    for folder, _, files in os.walk(sample):
        target = os.path.join(root, os.path.relpath(folder, sample))
        os.makedirs(target, exist_ok=True)
        for each in files:
            with open(os.path.join(folder, each), "rb") as f:
                data = f.read().replace(b"@W@", root.encode())
            with open(os.path.join(target, each), "wb") as f:
                f.write(data)
    return "%s\n%d\n%s\n" % (os.path.join(root, "sample.hws"), selection, new_name)


def snapshot(root):
    """Every folder and every file's bytes (by digest) under root."""
    entries = []
    for folder, folders, files in os.walk(root):
        entries += [("dir", os.path.join(folder, each)) for each in folders]
        for each in files:
            path = os.path.join(folder, each)
            with open(path, "rb") as f:
                entries.append(("file", path, hashlib.sha1(f.read()).hexdigest()))
    return sorted(entries)


def outcome(binary, root, make, environment):
    """The exit code, the console bytes and the tree of one run on a fresh copy of a case."""
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    answers = make(root)
    run = subprocess.run([binary], input=answers.encode(), capture_output=True,
                         env=environment, timeout=120)
    return run.returncode, run.stdout, snapshot(root)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    old, new = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) == 4 else 300
    with tempfile.TemporaryDirectory(prefix="projdup-same-") as scratch:
        library = os.path.join(scratch, "no_pause.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", library, "-x", "c", "-"],
                       input=NO_PAUSE.encode(), check=True)
        environment = dict(os.environ, LD_PRELOAD=library)
        root = os.path.join(scratch, "case")
        cases = [("sample %d %s" % (s, n), lambda r, s=s, n=n: make_sample(r, s, n))
                 for s in (1, 2) for n in ("blink2", "uart", "copy")]
        cases += [("generated %d" % seed, lambda r, seed=seed: make_generated(r, seed))
                  for seed in range(count)]
        differing = 0
        for label, make in cases:
            before = outcome(old, root, make, environment)
            after = outcome(new, root, make, environment)
            if before != after:
                differing += 1
                parts = [what for what, a, b in zip(("exit code", "console", "files"), before,
                                                    after) if a != b]
                print("%s: the %s differ" % (label, " and ".join(parts)))
        print("%d cases, %d differing" % (len(cases), differing))
        sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
