#!/usr/bin/env python3
"""End-to-end timings of the built binary on a generated repository.

Usage: bench/run.py <quindle binary> [repo skills] [packages]
Prints one line per measurement: the median wall time of several runs and, for refresh, the
peak resident memory.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(binary, args, cwd):
    # Standard error goes to a file: a pipe read only after the wait would block a child that
    # writes more than the pipe holds (a long list of warnings).
    with tempfile.TemporaryFile() as err_file:
        start = time.perf_counter()
        proc = subprocess.Popen([binary] + args, cwd=cwd, stdout=subprocess.DEVNULL,
                                stderr=err_file)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        err_file.seek(0)
        err = err_file.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"quindle {' '.join(args)} failed:\n{err}")
    return elapsed, usage.ru_maxrss / 1024.0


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


def main():
    binary = os.path.abspath(sys.argv[1])
    n_repo = sys.argv[2] if len(sys.argv) > 2 else "10000"
    n_pkg = sys.argv[3] if len(sys.argv) > 3 else "500"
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
        # Broad queries that answer with thousands of skills: their time is mostly loading and
        # printing megabytes of text.
        print("broad queries:")
        measure(binary, ["query", "--path", "apps/web/src/App.tsx"], repo, 5, "1,700 results")
        measure(binary, ["query", "--search", "auth perf"], repo, 5, "2,400 results")
        measure(binary, ["query", "--package", "pkg42"], repo, 10, "< 20 ms")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
