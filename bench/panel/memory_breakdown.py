#!/usr/bin/env python3
"""Memory of a process and all its descendants, per process, from /proc.

  memory_breakdown.py PID [TOP]
  memory_breakdown.py --totals PID   prints "PSS FOOTPRINT_ALONE ANON WEB_PROCESSES" of the tree:
                                     MB, MB, MB (anonymous Pss) and the number of web processes

One line per process (command name, PID) with the figures of its
smaps_rollup in MB: Pss (what the process's share of the machine's memory
is), split into anonymous, file-backed and shared-memory pages; Uss (its
private pages: what ending it would give back); Rss. Under each process, its
TOP (default 5) mappings with the largest Pss, summed by the mapped file's
name ("[anon]" for unnamed anonymous memory), so that the share of WebKit's
and the graphics stack's own libraries shows beside the heaps. Then the
whole tree, and its footprint alone: its anonymous Pss plus every
file-backed or shared page it maps counted once (physical page numbers
from /proc/PID/pagemap, which needs root). Pss divides a library's pages
among all the processes that map them, so it falls when other programs
with the same libraries run; the footprint alone is the tree's Pss on a
machine where nothing else maps them, and does not move with the rest of
the machine.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from proc_tree import name, tree  # noqa: E402  (the process tree and names, read from /proc)

PAGE_KB = os.sysconf("SC_PAGE_SIZE") // 1024
PRESENT, FILE_OR_SHARED, PFN_MASK = 1 << 63, 1 << 61, (1 << 55) - 1


def rollup(pid):
    figures = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3 and parts[2] == "kB":
                    figures[parts[0].rstrip(":")] = int(parts[1])
    except OSError:
        return None
    figures["Uss"] = figures.get("Private_Clean", 0) + figures.get("Private_Dirty", 0)
    return figures


def pss_by_mapping(pid, totals):
    mapping = None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                parts = line.split()
                if not parts:
                    continue
                if "-" in parts[0] and not parts[0].endswith(":"):
                    mapping = os.path.basename(parts[5]) if len(parts) > 5 else "[anon]"
                elif parts[0] == "Pss:" and mapping is not None:
                    totals[mapping] = totals.get(mapping, 0) + int(parts[1])
    except OSError:
        pass


def shared_pages(pid, pages):
    """Adds the physical page numbers of the file-backed and shared pages
    that pid maps to pages; answers False when pagemap gives none."""
    ranges = []
    try:
        with open(f"/proc/{pid}/maps") as f:
            for row in f:
                parts = row.split()
                if len(parts) > 5 and not parts[5].startswith("["):
                    start, end = (int(x, 16) for x in parts[0].split("-"))
                    ranges.append((start, end))
        with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
            for start, end in ranges:
                pagemap.seek(start // (PAGE_KB * 1024) * 8)
                data = pagemap.read((end - start) // (PAGE_KB * 1024) * 8)
                for (entry,) in struct.iter_unpack("<Q", data):
                    if entry & PRESENT and entry & FILE_OR_SHARED and entry & PFN_MASK:
                        pages.add(entry & PFN_MASK)
    except OSError:
        return False
    return True


COLUMNS = ("Pss", "Pss_Anon", "Pss_File", "Pss_Shmem", "Uss", "Rss")


def line(label, figures):
    cells = " ".join(f"{figures.get(key, 0) / 1024:9.1f}" for key in COLUMNS)
    print(f"{label:<28} {cells}")


def totals(root):
    pss_kb, anon_kb, pages, web_processes = 0, 0, set(), 0
    for pid in tree(root):
        figures = rollup(pid)
        if figures is None:
            continue
        pss_kb += figures.get("Pss", 0)
        anon_kb += figures.get("Pss_Anon", 0)
        web_processes += name(pid).startswith("WebKitWebProces")
        shared_pages(pid, pages)
    alone = f"{(anon_kb + len(pages) * PAGE_KB) / 1024:.0f}" if pages else "-"
    print(f"{pss_kb / 1024:.0f} {alone} {anon_kb / 1024:.0f} {web_processes}")


def main():
    if sys.argv[1] == "--totals":
        totals(int(sys.argv[2]))
        return
    root = int(sys.argv[1])
    top = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    print(f"{'process (MB)':<28} " + " ".join(f"{key:>9}" for key in COLUMNS))
    whole, pages, readable = {}, set(), True
    for pid in sorted(tree(root)):
        figures = rollup(pid)
        if figures is None:
            continue
        line(f"{name(pid)} {pid}", figures)
        for key in COLUMNS:
            whole[key] = whole.get(key, 0) + figures.get(key, 0)
        readable = shared_pages(pid, pages) and readable
        mappings = {}
        pss_by_mapping(pid, mappings)
        largest = sorted(mappings.items(), key=lambda item: -item[1])[:top]
        print("    " + ", ".join(f"{mapping} {kb / 1024:.1f}" for mapping, kb in largest))
    line("whole tree", whole)
    if readable and pages:
        alone = whole.get("Pss_Anon", 0) + len(pages) * PAGE_KB
        print(f"{'footprint alone':<28} {alone / 1024:9.1f}")
    else:
        print("footprint alone: pagemap not readable (needs root)")


main()
