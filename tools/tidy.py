#!/usr/bin/env python3
"""The lint stage's clang-tidy: the checks of .clang-tidy over the translation units of a
build's compile_commands.json that belong to the shipped code (engine/, game/, app/).

A unit that passed is remembered by the hash of its preprocessed text (which takes every
header it includes into account), of .clang-tidy and of the clang-tidy binary, so a second
run checks only what changed: preprocessing costs a tenth of clang-tidy's own parse.

  tools/tidy.py [BUILD_DIR]      default build/debug; exits 1 when a check fails
  LINT_JOBS=N                    files checked at once (default: every core)
"""
import concurrent.futures
import hashlib
import json
import os
import shlex
import shutil
import subprocess
import sys

ROOTS = ("engine/", "game/", "app/")
TIDY = "clang-tidy-14"


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.join(repo, sys.argv[1] if len(sys.argv) > 1 else "build/debug")
    database = os.path.join(build, "compile_commands.json")
    if not os.path.exists(database):
        print(f"clang-tidy: no {database}: configure first (cmake --preset debug)",
              file=sys.stderr)
        return 2
    tidy = shutil.which(TIDY)
    if not tidy:
        print(f"clang-tidy: {TIDY} is not installed (tools/setup.sh LINT_PACKAGES)",
              file=sys.stderr)
        return 2
    with open(database) as f:
        entries = json.load(f)
    units = {}
    for e in entries:
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        rel = os.path.relpath(path, repo)
        if rel.startswith(ROOTS) and rel not in units:
            units[rel] = e
    salt = hashlib.sha256()
    with open(os.path.join(repo, ".clang-tidy"), "rb") as f:
        salt.update(f.read())
    with open(tidy, "rb") as f:
        salt.update(hashlib.sha256(f.read()).digest())
    cache = os.path.join(build, "lint-tidy")
    os.makedirs(cache, exist_ok=True)

    def key(rel, e):
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        # The same command, preprocessing only, to standard output.
        out, skip = [], False
        for a in args:
            if skip:
                skip = False
                continue
            if a == "-o":
                skip = True
                continue
            if a == "-c":
                continue
            out.append(a)
        text = subprocess.run(out + ["-E"], cwd=e["directory"], capture_output=True)
        if text.returncode != 0:
            return None
        h = salt.copy()
        h.update(text.stdout)
        return h.hexdigest()

    def check(rel):
        e = units[rel]
        k = key(rel, e)
        stamp = os.path.join(cache, k) if k else None
        if stamp and os.path.exists(stamp):
            return rel, True, "", True
        run = subprocess.run([tidy, "-p", build, "--quiet", os.path.join(repo, rel)],
                             cwd=repo, capture_output=True, text=True)
        # clang-tidy prints "N warnings generated" for system headers on stderr even when
        # nothing of ours is wrong; the findings go to stdout.
        ok = run.returncode == 0 and "warning:" not in run.stdout and "error:" not in run.stdout
        if ok and stamp:
            open(stamp, "w").close()
        return rel, ok, run.stdout + ("" if ok else run.stderr), False

    jobs = int(os.environ.get("LINT_JOBS") or os.cpu_count() or 2)
    failed, cached = [], 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for rel, ok, output, hit in pool.map(check, sorted(units)):
            cached += hit
            if not ok:
                failed.append(rel)
                sys.stderr.write(output)
    if failed:
        print(f"clang-tidy: {len(failed)} of {len(units)} files fail:", file=sys.stderr)
        for rel in failed:
            print(f"  {rel}", file=sys.stderr)
        print(f"rerun one: {TIDY} -p {os.path.relpath(build, repo)} FILE "
              "(--fix applies the fixes that have one)", file=sys.stderr)
        return 1
    print(f"clang-tidy: {len(units)} files clean ({cached} unchanged since their last check)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
