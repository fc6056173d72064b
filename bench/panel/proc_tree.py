#!/usr/bin/env python3
"""Figures of a process and all its descendants, read from /proc.

  proc_tree.py cpu PID SECONDS   CPU time used during SECONDS, in % of one core
  proc_tree.py pss PID           proportional set size of the whole tree, in MB
  proc_tree.py pids PID          the tree's PIDs with their command names
"""
import os
import sys
import time

TICKS = os.sysconf("SC_CLK_TCK")


def children_of():
    kids = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        kids.setdefault(int(fields[1]), []).append(int(entry))
    return kids


def tree(root):
    kids, out, todo = children_of(), [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(kids.get(pid, []))
    return out


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime
    except OSError:
        return 0


def pss_kb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def main():
    what, root = sys.argv[1], int(sys.argv[2])
    if what == "cpu":
        seconds = float(sys.argv[3])
        pids = tree(root)
        before = {pid: cpu_ticks(pid) for pid in pids}
        start = time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - start
        used = sum(cpu_ticks(pid) - before.get(pid, 0) for pid in tree(root))
        print(f"{100.0 * used / TICKS / elapsed:.1f}")
    elif what == "pss":
        print(f"{sum(pss_kb(pid) for pid in tree(root)) / 1024:.0f}")
    elif what == "pids":
        for pid in tree(root):
            print(pid, name(pid))


if __name__ == "__main__":
    main()
