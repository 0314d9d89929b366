#!/usr/bin/env python3
"""The translations against the sources as lupdate reads them today: no
message unfinished, none added or vanished since the .ts files were written,
and every translation keeps its source's placeholders and accelerator.

Usage: translations_check.py LUPDATE SOURCE_DIR SOURCE...
(the sources the build's lupdate target reads)"""
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from collections import Counter
from pathlib import Path

PLACEHOLDER = re.compile(r"%L?\d+|%n")
ACCELERATOR = re.compile(r"&(?!&)(?=\S)")


def messages(ts):
    root = ET.parse(ts).getroot()
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            yield name, message.findtext("source") or "", translation


def accelerators(text):
    return len(ACCELERATOR.findall(text.replace("&&", "")))


def main():
    lupdate, source_dir, sources = sys.argv[1], Path(sys.argv[2]), sys.argv[3:]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for ts in sorted((source_dir / "Quillharbor/translations").glob("*.ts")):
            copy = Path(work) / ts.name
            shutil.copy(ts, copy)
            run = subprocess.run([lupdate, *sources, "-ts", str(copy), "-no-obsolete",
                                  "-locations", "none", "-silent"], capture_output=True, text=True)
            if run.returncode != 0:
                failures.append(f"{ts.name}: lupdate failed: {run.stderr}")
                continue
            before = {(c, s) for c, s, _ in messages(ts)}
            after = {(c, s) for c, s, _ in messages(copy)}
            for c, s in sorted(after - before):
                failures.append(f"{ts.name}: new text not in the file yet: [{c}] {s!r}")
            for c, s in sorted(before - after):
                failures.append(f"{ts.name}: text no longer in the sources: [{c}] {s!r}")
            for c, s, t in messages(copy):
                kind = t.get("type") if t is not None else "missing"
                text = t.text or "" if t is not None else ""
                if kind in ("unfinished", "vanished", "obsolete", "missing") or not text:
                    failures.append(f"{ts.name}: {kind or 'empty'}: [{c}] {s!r}")
                    continue
                if Counter(PLACEHOLDER.findall(s)) != Counter(PLACEHOLDER.findall(text)):
                    failures.append(f"{ts.name}: placeholders differ: [{c}] {s!r} -> {text!r}")
                if accelerators(s) != accelerators(text):
                    failures.append(f"{ts.name}: accelerator lost or added: [{c}] {s!r} -> {text!r}")
    for line in failures:
        print(line)
    print(f"{len(failures)} problem(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
