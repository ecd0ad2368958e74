#!/usr/bin/env python3
"""End-to-end timings of the built binary on generated repositories.

Usage: bench/run.py <quindle binary> [--floor FLOOR] [repo skills] [packages]
Prints one line per measurement: the median wall time of several runs and, for refresh, the
peak resident memory. Then the refresh at about 12,000 and 108,000 skills: `refresh`,
`refresh --dry-run` and `refresh --check`, each with its peak resident memory and, when the
path of a floor program is given, side by side with it and as a ratio to it. The floor is the
least work any refresh must do on the same files (read them, split their frontmatter, insert
the rows), so the ratio holds on machines of any speed.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


# GNU time reports the peak memory of the command alone. The rusage that os.wait4 gives also
# counts the memory of this Python process, which the child had until it ran the command, so
# it serves only when GNU time is not installed.
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else ""


def run(binary, args, cwd):
    # Standard error goes to a file: a pipe read only after the wait would block a child that
    # writes more than the pipe holds (a long list of warnings).
    with tempfile.TemporaryFile() as err_file, tempfile.NamedTemporaryFile() as peak_file:
        command = [binary] + args
        if GNU_TIME:
            command = [GNU_TIME, "-f", "%M", "-o", peak_file.name] + command
        start = time.perf_counter()
        proc = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=err_file)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        err_file.seek(0)
        err = err_file.read().decode(errors="replace")
        peak_kb = usage.ru_maxrss
        if GNU_TIME:
            peak_kb = int(peak_file.read().decode().strip().splitlines()[-1])
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{os.path.basename(binary)} {' '.join(args)} failed:\n{err}")
    return elapsed, peak_kb / 1024.0


def measure(binary, args, cwd, repeat, target):
    times, peak = [], 0.0
    for _ in range(repeat):
        t, rss = run(binary, args, cwd)
        times.append(t)
        peak = max(peak, rss)
    median = statistics.median(times)
    print(f"{'quindle ' + ' '.join(args):45s} {median * 1000:9.1f} ms   peak {peak:7.1f} MB"
          f"   (target {target})")


def mcp_round_trip(binary, cwd, repeat, label, arguments):
    proc = subprocess.Popen([binary, "mcp"], cwd=cwd, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def ask(msg):
        proc.stdin.write(json.dumps(msg) + "\n")
        proc.stdin.flush()
        return proc.stdout.readline()

    ask({"jsonrpc": "2.0", "id": 0, "method": "initialize",
         "params": {"protocolVersion": "2024-11-05", "capabilities": {},
                    "clientInfo": {"name": "bench", "version": "1"}}})
    times = []
    for i in range(repeat):
        start = time.perf_counter()
        ask({"jsonrpc": "2.0", "id": i + 1, "method": "tools/call",
             "params": {"name": "quindle_query", "arguments": arguments}})
        times.append(time.perf_counter() - start)
    proc.stdin.close()
    proc.wait()
    print(f"{'mcp tools/call (' + label + ')':45s} {statistics.median(times) * 1000:9.1f} ms"
          f"   (target < 20 ms)")


# The refresh at two sizes: repository skills, packages (each exporting four skills), rounds,
# and the targets for its time (as a ratio to the floor) and peak memory.
REFRESH_SIZES = [(10000, 500, 5, 64), (100000, 2000, 3, 150)]
REFRESH_COMMANDS = [("refresh", ["refresh", "-q"], 1.2),
                    ("refresh --dry-run", ["refresh", "-q", "--dry-run"], None),
                    ("refresh --check", ["refresh", "-q", "--check"], 1.5)]


def floor_run(floor, repo, scratch):
    # The floor makes its database anew each time; a stale journal must not be there either.
    for suffix in ("", "-wal", "-shm"):
        try:
            os.remove(scratch + suffix)
        except FileNotFoundError:
            pass
    return run(floor, [repo, scratch], repo)


def refresh_against_floor(binary, floor, work):
    print("refresh at scale: medians of alternating rounds"
          + (", ratios to the floor measured in the same rounds" if floor else
             " (no floor given: make bench FLOOR=<path of the floor program>)"))
    print(f"{'skills':>8s}  {'command':25s} {'time':>9s} {'ratio':>7s} {'peak':>10s}   target")
    for n_repo, n_pkg, rounds, peak_target in REFRESH_SIZES:
        repo = os.path.join(work, f"scale-{n_repo}")
        subprocess.run([sys.executable, os.path.join(HERE, "gen_repo.py"), repo, str(n_repo),
                        str(n_pkg)], check=True)
        skills = n_repo + 4 * n_pkg
        # A first refresh, so that every timed one replaces a full registry as in daily use.
        run(binary, ["refresh", "-q"], repo)
        scratch = os.path.join(work, "floor.db")
        times = {name: [] for name, _, _ in REFRESH_COMMANDS}
        times["floor"] = []
        peaks = {name: 0.0 for name in times}
        for _ in range(rounds):
            if floor:
                t, rss = floor_run(floor, repo, scratch)
                times["floor"].append(t)
                peaks["floor"] = max(peaks["floor"], rss)
            for name, args, _ in REFRESH_COMMANDS:
                t, rss = run(binary, args, repo)
                times[name].append(t)
                peaks[name] = max(peaks[name], rss)
        rows = ([("floor", None)] if floor else []) + [(n, r) for n, _, r in REFRESH_COMMANDS]
        for name, ratio_target in rows:
            median = statistics.median(times[name])
            ratio = ""
            if floor:
                # The median of the ratios of each round: both ran within seconds of each
                # other, so a machine that slows down for a while shifts both alike.
                ratio = f"{statistics.median(t / f for t, f in zip(times[name], times['floor'])):.2f}x"
            target = []
            if name != "floor":
                if floor and ratio_target:
                    target.append(f"<= {ratio_target}x")
                target.append(f"<= {peak_target} MB")
            label = "floor" if name == "floor" else "quindle " + name
            print(f"{skills:>8,d}  {label:25s} {median:7.2f} s {ratio:>7s} {peaks[name]:7.1f} MB"
                  f"   {', '.join(target)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("repo_skills", nargs="?", default="10000")
    parser.add_argument("packages", nargs="?", default="500")
    parser.add_argument("--floor", default="", help="path of the floor program")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    floor = os.path.abspath(args.floor) if args.floor else ""
    n_repo, n_pkg = args.repo_skills, args.packages
    work = tempfile.mkdtemp(prefix="quindle-bench-")
    try:
        repo = os.path.join(work, "repo")
        subprocess.run([sys.executable, os.path.join(HERE, "gen_repo.py"), repo, n_repo, n_pkg],
                       check=True)
        print(f"repository: {n_repo} repository skills, {n_pkg} packages x 4 skills")
        measure(binary, ["refresh"], repo, 3, "< 1.5 s, < 200 MB")
        measure(binary, ["refresh", "--check"], repo, 3, "< 3 s")
        # A file of one package: its group's 100 skills and the 200 that apply everywhere.
        measure(binary, ["query", "--path", "packages/p8/src/index.ts"], repo, 10, "< 20 ms")
        measure(binary, ["query", "--search", "1234"], repo, 10, "< 20 ms")
        measure(binary, ["query"], repo, 10, "< 100 ms")
        mcp_round_trip(binary, repo, 20, "path, summary",
                       {"path": "packages/p8/src/index.ts", "format": "summary"})
        mcp_round_trip(binary, repo, 20, "search", {"search": "1234"})
        mcp_round_trip(binary, repo, 20, "search, broad", {"search": "auth perf"})
        # Broad queries that answer with thousands of skills: their time is mostly loading and
        # printing megabytes of text.
        print("broad queries:")
        measure(binary, ["query", "--path", "apps/web/src/App.tsx"], repo, 5, "1,700 results")
        measure(binary, ["query", "--search", "auth perf"], repo, 5, "2,400 results")
        measure(binary, ["query", "--package", "pkg42"], repo, 10, "< 20 ms")
        shutil.rmtree(repo, ignore_errors=True)
        refresh_against_floor(binary, floor, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
