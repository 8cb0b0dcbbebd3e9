#!/usr/bin/env python3
"""Turns kelmora_bench's JSON into the figures the project is held to.

Each figure is a ratio against a peer measured in the same run (or, where the
goal is absolute, the figure itself), taken from the medians over the run's
repetitions. Prints every figure beside its goal, then a verdict.

Usage: bench_ratios.py RESULTS.json [--markdown]

Exit status: 0 when every goal is met; 1 when one falls short or a figure
that a goal needs is missing from the run; 2 when the file cannot be read.
A benchmark that skipped itself (say, the corpus is absent) is reported as
skipped and fails nothing.
"""

import json
import re
import statistics
import sys

UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def plain_name(run_name):
    """A run name without the settings Google Benchmark appends to it
    (/min_time:2.000, /manual_time, /real_time), so that a benchmark keeps its
    name here when its settings change."""
    return re.sub(r"/(min_time:[0-9.]+|manual_time|real_time)", "", run_name)


class Run:
    """The medians of every benchmark of one run, by run name."""

    def __init__(self, document):
        self.context = document.get("context", {})
        samples = {}
        self.skipped = {}
        for entry in document.get("benchmarks", []):
            name = plain_name(entry.get("run_name", entry.get("name")))
            if entry.get("error_occurred"):
                self.skipped[name] = entry.get("error_message", "skipped")
                continue
            if entry.get("run_type", "iteration") != "iteration":
                continue
            samples.setdefault(name, []).append(entry)
        self.medians = {}
        for name, entries in samples.items():
            fields = {}
            for entry in entries:
                scale = UNIT_SECONDS[entry.get("time_unit", "ns")]
                fields.setdefault("seconds", []).append(entry["real_time"] * scale)
                for key, value in entry.items():
                    if key in ("bytes_per_second", "p50_ms", "p99_ms", "compressed", "ratio"):
                        fields.setdefault(key, []).append(value)
            self.medians[name] = {key: statistics.median(values) for key, values in fields.items()}

    def get(self, name, field="seconds"):
        """A median, or a string saying why there is none."""
        if name in self.skipped:
            return "skipped: " + self.skipped[name]
        if name not in self.medians:
            return "missing"
        return self.medians[name].get(field, "missing")


class Figure:
    def __init__(self, group, label, value, unit, goal=None, at_least=True, strict=False):
        self.strict = strict
        self.group = group
        self.label = label
        self.value = value
        self.unit = unit
        self.goal = goal
        self.at_least = at_least

    def measured(self):
        return not isinstance(self.value, str)

    def status(self):
        if not self.measured():
            if self.goal is None or self.value.startswith("skipped"):
                return "skip" if self.value.startswith("skipped") else "-"
            return "MISSING"
        if self.goal is None:
            return ""
        if self.at_least:
            met = self.value > self.goal if self.strict else self.value >= self.goal
        else:
            met = self.value < self.goal if self.strict else self.value <= self.goal
        return "ok" if met else "SHORT"

    def value_text(self):
        if not self.measured():
            return self.value
        return f"{self.value:.3g}{self.unit}"

    def goal_text(self):
        if self.goal is None:
            return ""
        sign = (">" if self.at_least else "<") + ("" if self.strict else "=")
        return f"{sign} {self.goal:g}{self.unit}"


def ratio(run, numerator, denominator, field="seconds"):
    """The median time (or other field) of one benchmark over another's. With
    a peer's time over ours it is our speed as a multiple of the peer's."""
    top, bottom = run.get(numerator, field), run.get(denominator, field)
    for value in (top, bottom):
        if isinstance(value, str):
            return value
    return top / bottom


def figures(run):
    out = []
    sets = [("0", "corpus"), ("1", "synthetic")]
    for arg, data in sets:
        arc = f"Codec/Decode/Arc/{arg}"
        group = f"Decode ({data})"
        out.append(Figure(group, "ARC_Decode speed / zlib uncompress", ratio(run, f"Codec/Decode/Zlib/{arg}", arc), "x", 3.5))
        out.append(Figure(group, "ARC_Decode speed / LZ4_decompress_safe", ratio(run, f"Codec/Decode/Lz4/{arg}", arc), "x", 0.30))
        out.append(Figure(group, "ARC_Decode speed / zstd-3 decompress", ratio(run, f"Codec/Decode/Zstd3/{arg}", arc), "x"))
        out.append(Figure(group, "ARC_Decode speed / memcpy", ratio(run, f"Codec/Decode/Memcpy/{arg}", arc), "x"))
        out.append(Figure(group, "bound checks' cost (checked / unchecked time)",
                          ratio(run, arc, f"Codec/Decode/ArcUnchecked/{arg}"), "x"))
        speed = run.get(arc, "bytes_per_second")
        out.append(Figure(group, "ARC_Decode", speed / 1e9 if not isinstance(speed, str) else speed, " GB/s"))
    for arg, data in sets:
        arc = f"Codec/Encode/Arc/{arg}"
        group = f"Encode ({data})"
        out.append(Figure(group, "ARC_Encode speed / zstd-19", ratio(run, f"Codec/Encode/Zstd19/{arg}", arc), "x", 0.35))
        out.append(Figure(group, "ARC_Encode speed / zlib-6", ratio(run, f"Codec/Encode/Zlib6/{arg}", arc), "x"))
        out.append(Figure(group, "ARC_Encode speed / LZ4 HC-9", ratio(run, f"Codec/Encode/Lz4Hc9/{arg}", arc), "x"))
        for codec, label in (("Arc", "ARC_Encode"), ("Zlib6", "zlib-6"), ("Lz4Hc9", "LZ4 HC-9"), ("Zstd19", "zstd-19")):
            out.append(Figure(group, f"compressed size / input, {label}", run.get(f"Codec/Encode/{codec}/{arg}", "ratio"), ""))
    for shape in range(4):
        out.append(Figure("Encode (adversarial)", f"1 MiB input, shape {shape}",
                          run.get(f"Codec/EncodeAdversarial1MiB/shape:{shape}"), " s", 25.0, at_least=False))

    for arg in ("0", "7"):
        speed = run.get(f"BM_KeyConv64KiB/{arg}", "bytes_per_second")
        out.append(Figure("Key", f"ARC_KeyConv 64 KiB at position {arg}",
                          speed / 1e9 if not isinstance(speed, str) else speed, " GB/s", 5.0))
    out.append(Figure("Key", "ARC_KeyConv speed / memcpy", ratio(run, "BM_Memcpy64KiB", "BM_KeyConv64KiB/0"), "x"))

    # The goal holds against the plainest loose read (the plain-file layer):
    # through the directory layer a loose file also pays for the archive walk,
    # which would flatter the archive.
    out.append(Figure("Directory", "64 KiB stored entry / loose file (plain-file layer)",
                      ratio(run, "BM_Dir64KStoredEntry", "BM_Plain64KLooseFile"), "x", 1.3, at_least=False))
    out.append(Figure("Directory", "64 KiB stored entry / loose file (through the layer)",
                      ratio(run, "BM_Dir64KStoredEntry", "BM_Dir64KLooseFile"), "x"))
    out.append(Figure("Directory", "64 KiB compressed entry / loose file (plain-file layer)",
                      ratio(run, "BM_Dir64KCompressedEntry", "BM_Plain64KLooseFile"), "x"))
    out.append(Figure("Directory", "lookup in 1,000 entries / 1 KiB loose read (plain-file layer)",
                      ratio(run, "BM_DirLookupIn1000EntryDirectory", "BM_Plain1KLooseFile"), "x"))
    # A loose file through the layer pays for the walk's probes for an archive
    # of every ancestor folder (each answered by its folder's kept listing
    # once the folder has been listed) and the trust check; the plain read is
    # the floor.
    out.append(Figure("Directory", "64 KiB loose file through the layer / plain read",
                      ratio(run, "BM_Dir64KLooseFile", "BM_Plain64KLooseFile"), "x", 2.5, at_least=False))
    out.append(Figure("Directory", "1 KiB loose file through the layer / plain read",
                      ratio(run, "BM_Dir1KLooseOpenReadClose", "BM_Plain1KLooseFile"), "x"))
    out.append(Figure("Directory", "1 KiB loose open under a 100,000-entry parent / an empty one",
                      ratio(run, "BM_Dir1KLooseUnderWideParent", "BM_Dir1KLooseUnderNarrowParent"), "x", 1.5,
                      at_least=False))
    first_open = run.get("BM_DirFirstOpenOf1000EntryArchive")
    out.append(Figure("Directory", "first open of a 1,000-entry archive",
                      first_open * 1e3 if not isinstance(first_open, str) else first_open, " ms"))

    frames = [("title", "BM_ScreenFrameTitle"), ("settings", "BM_ScreenFrameSettings"),
              ("problem, 15 rows of 25 digits", "BM_ScreenFrameProblem"),
              ("verdict", "BM_ScreenFrameVerdict"), ("results", "BM_ScreenFrameResults"),
              ("composite", "BM_CompositeFrame")]
    for label, name in frames:
        out.append(Figure("Frames (headless)", f"{label}: p50", run.get(name, "p50_ms"), " ms"))
        out.append(Figure("Frames (headless)", f"{label}: p99", run.get(name, "p99_ms"), " ms", 2.5, at_least=False))
    # The settings screen dims a full-screen picture and lays three more over
    # it; the title copies one. Taken in the same run, the ratio holds on a
    # slower machine where the absolute goals above would not.
    out.append(Figure("Frames (headless)", "settings p99 / title p99",
                      ratio(run, "BM_ScreenFrameSettings", "BM_ScreenFrameTitle", "p99_ms"), "x", 2.0, at_least=False))

    for source in ("archives", "loose"):
        seconds = run.get(f"BM_StartupToTitle/{source}")
        out.append(Figure("Start-up", f"Kit_Init to the first title frame, {source}",
                          seconds * 1e3 if not isinstance(seconds, str) else seconds, " ms",
                          150.0 if source == "archives" else None, at_least=False, strict=True))
    return out


def print_text(run, out):
    context = run.context
    print(f"kelmora_bench run of commit {context.get('commit', '?')}, {context.get('date', '?')} "
          f"on {context.get('host_name', '?')}, "
          f"{context.get('num_cpus', '?')} CPUs, library built as {context.get('library_build_type', '?')}")
    group = None
    for figure in out:
        if figure.group != group:
            group = figure.group
            print(f"\n{group}")
        print(f"  {figure.label:<58} {figure.value_text():>14}  {figure.goal_text():>10}  {figure.status()}")


def print_markdown(run, out):
    print(f"Figures of commit {run.context.get('commit', '?')}.\n")
    print("| Figure | Value | Goal | |")
    print("|---|---:|---:|---|")
    for figure in out:
        print(f"| {figure.group}: {figure.label} | {figure.value_text()} | {figure.goal_text()} | {figure.status()} |")


def main(argv):
    paths = [a for a in argv[1:] if not a.startswith("--")]
    if len(paths) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        with open(paths[0], encoding="utf-8") as file:
            run = Run(json.load(file))
    except (OSError, ValueError) as error:
        print(f"bench_ratios: cannot read {paths[0]}: {error}", file=sys.stderr)
        return 2
    out = figures(run)
    if "--markdown" in argv:
        print_markdown(run, out)
    else:
        print_text(run, out)
    short = [f for f in out if f.status() in ("SHORT", "MISSING")]
    print()
    if short:
        print(f"{len(short)} goal(s) not met: " + "; ".join(f"{f.group}: {f.label}" for f in short))
        return 1
    print("every goal met")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
