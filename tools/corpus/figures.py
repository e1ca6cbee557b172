#!/usr/bin/env python3
"""The corpus's figures: wynball_pace over every recording in tests/corpus, one row per recording
(with the line of tests/corpus/NAME.how saying how it was made), then the median and the worst of
how far the game time ran ahead of the time the clock counted, per group of recordings, as
Markdown tables (README, "How far a round may run ahead").

    tools/corpus/figures.py [build/release/wynball_pace [tests/corpus]]

Groups go by the recordings' names: desktop-HZhz-[stress-]WHAT-N.wvr, ranked-..., browser-...;
"mixed" is stalls, pauses, focus loss and window-mode switches together, "-row" rounds in a row.
"""
import re
import statistics
import subprocess
import sys
from pathlib import Path

root = Path(__file__).resolve().parents[2]
pace = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "build/release/wynball_pace"
corpus = Path(sys.argv[2]) if len(sys.argv) > 2 else root / "tests/corpus"
files = sorted(corpus.glob("*.wvr"))
out = subprocess.run([str(pace), *map(str, files)], capture_output=True, text=True).stdout.splitlines()
head = out[0].split("\t")
rows = [dict(zip(head, line.split("\t"))) for line in out[1:]]


def name(r):
    return Path(r["file"]).stem


def how(r):
    f = corpus / (name(r) + ".how")
    return f.read_text().split(":", 1)[1].strip() if f.exists() else ""


def groups(r):
    """The groups a recording belongs to, from the conditions its .how line names."""
    n, h = name(r), how(r).split(";")[0]
    g = []
    disturbed = any(w in h for w in ("stalls", "pauses", "focus loss", "window-mode"))
    if n.startswith("browser"):
        g.append("browser")
    if "ranked" in h:
        g.append("ranked")
    if n.startswith("desktop") and not disturbed and "credits" not in h and "in a row" not in h:
        g.append("desktop steady, stress-ng" if "stress-ng" in h else "desktop steady (no stress-ng)")
    if "stalls" in h:
        g.append("with stalls")
    if "pauses" in h or "focus loss" in h:
        g.append("with pauses / focus loss")
    if "window-mode" in h:
        g.append("with window-mode switches")
    if "credits" in h:
        g.append("started after the credits")
    if "in a row" in h:
        g.append("rounds in a row")
    m = re.search(r"(\d+)(?: \(the display's rate\))? Hz", h)
    if m:
        g.append(f"{m.group(1)} Hz")
    g.append("stress-ng" if "stress-ng" in h else "no stress-ng")
    g.append("desktop on a 640x480 screen" if "640x480" in h else "desktop on a 1024x768 screen") if n.startswith(
        ("desktop", "ranked")) else None
    if "one at a time" in h:
        g.append("recorded one at a time")
    return g


print("| recording | how it was made | frames | frames/s | played s | counted s | game s | ahead s | ahead % | largest rise s "
      "| bound | valid |")
print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---|")
for r in rows:
    fps = float(r["frames"]) / float(r["played_s"]) if float(r["played_s"]) > 0 else 0
    print(f"| {name(r)} | {how(r).replace('|', '/')} | {r['frames']} | {fps:.1f} | {r['played_s']} | {r['counted_s']} | {r['game_s']} | "
          f"{r['most_ahead_s']} | {r['most_ahead_pct']} | {r.get('largest_rise_s', '')} | {'holds' if r['bound_holds'] == 'yes' else 'EXCEEDED'} | "
          f"{r['valid']} |")
print()

by = {}
for r in rows:
    for g in groups(r):
        by.setdefault(g, []).append(r)
order = ["desktop steady (no stress-ng)", "desktop steady, stress-ng", "with stalls", "with pauses / focus loss",
         "with window-mode switches", "rounds in a row", "started after the credits", "30 Hz", "60 Hz", "75 Hz",
         "144 Hz", "240 Hz", "browser", "ranked", "no stress-ng", "stress-ng",
         "recorded one at a time", "desktop on a 1024x768 screen", "desktop on a 640x480 screen"]
print("| group | rounds | median ahead s | median ahead % | worst ahead s | worst ahead % | worst rise s | worst round |")
print("|---|---:|---:|---:|---:|---:|---:|---|")
for g in order + sorted(set(by) - set(order)):
    rs = by.get(g)
    if not rs:
        continue
    s = [float(r["most_ahead_s"]) for r in rs]
    p = [float(r["most_ahead_pct"]) for r in rs]
    worst = max(rs, key=lambda r: float(r["most_ahead_pct"]))
    rise = max(float(r.get("largest_rise_s", 0) or 0) for r in rs)
    print(f"| {g} | {len(rs)} | {statistics.median(s):.3f} | {statistics.median(p):.2f} | {max(s):.3f} | "
          f"{max(p):.2f} | {rise:.3f} | {name(worst)} |")
all_s = [float(r["most_ahead_s"]) for r in rows]
all_p = [float(r["most_ahead_pct"]) for r in rows]
if rows:
    print(f"| all | {len(rows)} | {statistics.median(all_s):.3f} | {statistics.median(all_p):.2f} | "
          f"{max(all_s):.3f} | {max(all_p):.2f} | "
          f"{max(float(r.get('largest_rise_s', 0) or 0) for r in rows):.3f} | "
          f"{name(max(rows, key=lambda r: float(r['most_ahead_pct'])))} |")

# The least share each group needs at a few slacks (wynball_pace_share): every recording of the
# group keeps the bound slack + share x counted with it.
share_tool = pace.parent / "wynball_pace_share"
if share_tool.exists():
    out = subprocess.run([str(share_tool), *map(str, files)], capture_output=True, text=True).stdout.splitlines()
    head = out[0].split("\t")
    need = {Path(line.split("\t")[0]).stem: line.split("\t")[1:] for line in out[1:]}
    slacks = [h.removeprefix("slack_") for h in head[1:]]

    def share(v):
        return 99.0 if v.startswith(">") else float(v)

    print()
    print("| group | rounds | " + " | ".join(f"share at {s} slack" for s in slacks) + " |")
    print("|---|---:|" + "---:|" * len(slacks))
    for g in order + sorted(set(by) - set(order)) + ["all", "all but the worst round"]:
        if g == "all":
            rs = rows
        elif g == "all but the worst round":
            worst = max(rows, key=lambda r: share(need[name(r)][1]))
            rs = [r for r in rows if r is not worst]
            g = f"all but {name(worst)}"
        else:
            rs = by.get(g)
        if not rs:
            continue
        cells = []
        for k in range(len(slacks)):
            m = max(share(need[name(r)][k]) for r in rs)
            cells.append("> 200 %" if m >= 99 else f"{100 * m:.1f} %")
        print(f"| {g} | {len(rs)} | " + " | ".join(cells) + " |")
