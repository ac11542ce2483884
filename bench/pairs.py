#!/usr/bin/env python3
"""Speed pairs: each piece of work against a reference that does the same, both pinned to the same cores.

Prints one line per pair with both figures, their ratio and the goal. Usage: pairs.py BUILD WORK [GROUP...], where a
group (render, viewer, tracker, panel, panes, nodegraph, roto, curves, dopesheet, scripteditor, startup) runs only those pairs; none
runs all."""
import contextlib
import json
import os
import re
import statistics
import subprocess
import sys
import time

BUILD, WORK = (os.path.abspath(a) for a in sys.argv[1:3])
GROUPS = sys.argv[3:]
HERE = os.path.dirname(os.path.abspath(__file__))
RENDERER = os.path.join(BUILD, "bin", "OmbrixRenderer")
CORES = "0-7"
FOOTAGE = os.path.join(WORK, "footage")
ENV = dict(os.environ, HOME=os.path.join(WORK, "home"))


def run(command):
    """Runs a command on the pinned cores; returns its wall seconds, its peak resident size in kB and its output."""
    start = time.perf_counter()
    process = subprocess.Popen(["taskset", "-c", CORES] + command, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=ENV)
    output = process.stdout.read().decode(errors="replace")
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), output[-3000:]))
    return seconds, usage.ru_maxrss, output


def script(name, **values):
    """A renderer script: the values as Python assignments, then the script of that name."""
    path = os.path.join(WORK, "%s-%s.py" % (name, "-".join(str(v) for v in values.values() if isinstance(v, int))))
    with open(path, "w") as f:
        for key, value in values.items():
            f.write("%s = %r\n" % (key, value))
        with open(os.path.join(HERE, "scripts", name + ".py")) as body:
            f.write(body.read())
    return path


def fresh(folder):
    path = os.path.join(WORK, folder)
    subprocess.run(["rm", "-rf", path], check=True)
    os.makedirs(path)
    return path


def seconds_printed(output):
    found = re.search(r"^seconds ([0-9.]+)$", output, re.M)
    if not found:
        sys.exit("no time printed:\n" + output[-3000:])
    return float(found.group(1))


def report(work, ours, reference, goal, unit="s"):
    """One pair's line, with the machine's load averages over the last 1 and 5 minutes: the other processes' work
    only ever adds to a time, and a pair missed under a heavy load may meet its goal on a quiet machine."""
    ratio = ours / reference
    verdict = "ok" if ratio <= goal else "MISSED"
    print("%-62s %9.2f%s vs %9.2f%s  ratio %5.2f  goal <= %-5g %-6s  load %.1f %.1f" %
          ((work, ours, unit, reference, unit, ratio, goal, verdict) + os.getloadavg()[:2]), flush=True)


def inform(work, ours, reference, unit="s"):
    """A figure shown beside the pairs, for which no goal is set."""
    print("%-62s %9.2f%s vs %9.2f%s  ratio %5.2f  %-17s  load %.1f %.1f" %
          ((work, ours, unit, reference, unit, ours / reference, "(no goal)") + os.getloadavg()[:2]), flush=True)


@contextlib.contextmanager
def x_server():
    """An Xvfb of our own for the pairs that draw with Mesa; yields its display name."""
    server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1920x1200x24"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    try:
        yield ":" + server.stdout.readline().decode().strip()
    finally:
        server.terminate()
        server.wait()


def run_on_display(command):
    """Runs a command as run() does, on an X server of its own."""
    with x_server() as display:
        saved = ENV.get("DISPLAY")
        ENV["DISPLAY"] = display
        try:
            return run(command)
        finally:
            if saved is None:
                del ENV["DISPLAY"]
            else:
                ENV["DISPLAY"] = saved


def benchmarks(name, *arguments, on_display=False):
    """Runs the bench program of that name with the arguments given (on an X server of its own when it draws) and
    returns its benchmarks."""
    results = os.path.join(WORK, name + ".json")
    (run_on_display if on_display else run)([os.path.join(BUILD, "bench", "bin", name)] + list(arguments) +
                                            ["--benchmark_out_format=json", "--benchmark_out=" + results])
    with open(results) as f:
        found = json.load(f)["benchmarks"]
    # A benchmark that stopped with an error may still write its counters: its figures measure nothing.
    for b in found:
        if b.get("error_occurred"):
            sys.exit("%s: %s stopped with an error: %s" % (name, b["name"], b.get("error_message", "")))
    return found


def display_buffers():
    """The viewer's conversion of a float frame into 8-bit sRGB display buffers, against a memcpy of the frame."""
    for b in benchmarks("bench_viewer", "--benchmark_filter=srgb_bytes"):
        layout = b["name"].split("/")[0].split("_bytes_")[-1].replace("_", " ")
        report("HD float RGBA to 8-bit sRGB display, %s, 1 thread (memcpy)" % layout, b["best_ms"],
               b["memcpy_ms"], 10, "ms")


def cached_frame_hand_over():
    """A frame that the viewer cache holds, from its request to the widget, against a memcpy of the frame."""
    b = benchmarks("bench_viewer_handover")[0]
    report("HD frame from the viewer cache handed to the widget, 1 thread (memcpy)", b["best_ms"], b["memcpy_ms"], 1,
           "ms")


def viewer_frame_show():
    """An HD frame shown by the viewer widget, tiles uploaded and drawn, against a copy of it plus its upload; and a
    parameter edit on five HD nodes until the viewer shows its image, against a render of that frame; and playback
    of 48 cached HD frames at the project's rate."""
    runs = {b["name"].split("/")[1]: b for b in benchmarks("bench_viewergl", on_display=True)}
    b = runs["ShowHDFrame8bit"]
    report("HD 8-bit frame uploaded and drawn by the viewer (copy + upload)", b["best_ms"], b["copy_upload_ms"], 2,
           "ms")
    b = runs["ShowHDFrame8bitFitted"]
    inform("the same frame fitted in the pane, at level %d (copy + upload)" % b["level"], b["best_ms"],
           b["copy_upload_ms"], "ms")
    b = runs["Playback48CachedHDFrames"]
    report("playback of 48 cached HD frames, %d dropped (frame period at 24 fps)" % b["dropped"],
           1000.0 / b["fps"], 1000.0 / 24, 1.02, "ms")
    b = runs["ParameterEditFiveHDNodes"]
    report("edit on 5 HD nodes until the viewer shows it (render of the frame)", b["best_ms"], b["render_ms"], 1.25,
           "ms")


def tracking():
    """A tracking run over 24 HD frames with 32 tracks against one track, and the source renders per frame."""
    runs = {int(b["name"].split("tracks:")[1].split("/")[0]): b for b in benchmarks("bench_tracker")}
    report("track 24 HD frames with 32 tracks (1 track)", runs[32]["real_time"], runs[1]["real_time"], 4, "ms")
    report("source renders per frame with 32 tracks (1 track)", runs[32]["sourceRendersPerFrame"],
           runs[1]["sourceRendersPerFrame"], 1, "")


def tracker_panel_key_move():
    """All 4000 centre keys of a track selected in the tracker's panel moved by a frame, against 1000 keys."""
    runs = {int(b["name"].split("moveSelectedTracksKeys/")[1].split("/")[0]): b for b in benchmarks("bench_trackerpanel")}
    report("move the 4000 keys of a track selected in its panel (1000)", runs[4000]["best_ms"], runs[1000]["best_ms"], 8,
           "ms")


def panel_open():
    """A node's settings panel of 200 parameters, opened and laid out, against one of 50."""
    runs = {int(b["name"].split("parameters:")[1].split("/")[0]): b
            for b in benchmarks("bench_panel", "--benchmark_filter=panelOpen")}
    report("open a panel of 200 parameters (50)", runs[200]["best_ms"], runs[50]["best_ms"], 4, "ms")


def panels_restyle():
    """A new style sheet with 20 panels of 200 parameters open, against 5 panels; and the widgets that each
    parameter row keeps alive."""
    runs = {int(b["name"].split("panels:")[1].split("/")[0]): b
            for b in benchmarks("bench_panel", "--benchmark_filter=panelsRestyle")}
    report("restyle with 20 panels of 200 parameters (5 panels)", runs[20]["best_ms"], runs[5]["best_ms"], 4.5, "ms")
    inform("widgets alive with 20 panels of 200 parameters (their rows)", runs[20]["widgets"], runs[20]["rows"], "")


def pane_move():
    """The properties bin with 40 open panels moved to another pane, against hiding and showing it where it is."""
    move = benchmarks("bench_panes")[0]
    report("move the properties bin with 40 panels (hide and show it)", move["best_ms"], move["show_ms"], 2, "ms")


def node_graph_growth():
    """The node graph with 2000 nodes against 500: making their items, and a redraw after a zoom or a pan step; and a
    chain of 400 nodes switched off at once and the switch undone, against a chain of 100; and the label of a node
    whose extra label holds 160 000 ampersands against one of 40 000."""
    runs = {b["name"].split("/iterations")[0].split("/manual_time")[0]: b for b in benchmarks("bench_nodegraph")}
    report("node graph, make the items of 2000 nodes (500)", runs["makeItems/2000"]["best_ms"],
           runs["makeItems/500"]["best_ms"], 5, "ms")
    for step in ("zoom", "pan"):
        report("node graph, redraw after a %s step with 2000 nodes (500)" % step, runs["redraw/%s/2000" % step]["best_ms"],
               runs["redraw/%s/500" % step]["best_ms"], 4, "ms")
    for counter, what in (("best_ms", "disable"), ("undo_ms", "undo the disabling of")):
        report("node graph, %s a chain of 400 nodes (100)" % what, runs["disableChain/400"][counter],
               runs["disableChain/100"][counter], 8, "ms")
    report("node graph, label of 160000 ampersands (40000)", runs["labelHtml/160000"]["best_ms"],
           runs["labelHtml/40000"]["best_ms"], 6, "ms")


def script_editor_long_line():
    """The script editor's colouring of a line of 640 000 characters against one of 160 000; and its output and input
    given a word of 400 000 characters, against one of 100 000."""
    runs = {b["name"].split("/iterations")[0]: b for b in benchmarks("bench_scripteditor")}
    report("script editor, colour a line of 640000 characters (160000)", runs["longLine/640000"]["best_ms"],
           runs["longLine/160000"]["best_ms"], 6, "ms")
    for counter, what in (("output_ms", "output"), ("input_ms", "input")):
        report("script editor, %s shows a word of 400000 characters (100000)" % what, runs["longWord/400000"][counter],
               runs["longWord/100000"][counter], 6, "ms")


def table_damaged_cell():
    """A table parameter's value read with a damaged cell of 800 000 characters against one of 200 000."""
    runs = {int(b["name"].split("damagedCell/")[1].split("/")[0]): b for b in benchmarks("bench_knobs",
                                                                                      "--benchmark_filter=damagedCell")}
    report("table value, read a damaged cell of 800000 characters (200000)", runs[800000]["best_ms"],
           runs[200000]["best_ms"], 6, "ms")


def roto_panel_remove():
    """All 400 shapes of a roto node removed at once from its panel's tree, and the removal undone, against 100; and
    the node's hash changing with 400 shapes, against 100."""
    runs = {int(b["name"].split("removeAllAndUndo/")[1].split("/")[0]): b
            for b in benchmarks("bench_rotopanel", "--benchmark_filter=removeAllAndUndo")}
    for counter, what in (("best_ms", "remove"), ("undo_ms", "undo the removal of")):
        report("roto panel, %s 400 shapes at once (100)" % what, runs[400][counter], runs[100][counter], 8, "ms")
    runs = {int(b["name"].split("hashChange/")[1].split("/")[0]): b
            for b in benchmarks("bench_rotopanel", "--benchmark_filter=hashChange")}
    report("roto node, 1000 hash changes with 400 shapes (100)", runs[400]["best_ms"], runs[100]["best_ms"], 2, "ms")


def curve_key_drag():
    """A key dragged on a curve of 10 000 keys in the curve editor, step and redraw, against a curve of 1 000; and
    all the keys of a curve of 20 000, a parameter's own or a node's with its panel open, deleted, the deletion undone
    and redone, and given another interpolation, against a curve of 5 000."""
    runs = {b["name"].split("/iterations")[0].split("/manual_time")[0]: b
            for b in benchmarks("bench_curves", on_display=True)}
    report("curve editor, drag a key on a curve of 10000 keys (1000)", runs["CurveWidget/DragKey/10000"]["best_ms"],
           runs["CurveWidget/DragKey/1000"]["best_ms"], 5, "ms")
    for run, whose in (("EditAllKeys", ""), ("EditAllKeysOfANode", ", panel open")):
        for counter, what in (("delete_ms", "delete"), ("undo_ms", "undo deleting"), ("redo_ms", "redo deleting"),
                              ("interpolation_ms", "re-interpolate")):
            report("curve editor, %s all 20000 keys%s (5000)" % (what, whose),
                   runs["CurveWidget/%s/20000" % run][counter], runs["CurveWidget/%s/5000" % run][counter], 8, "ms")


def dope_sheet_redraw():
    """The dope sheet redrawing 196 parameter rows of 100 keys against 49, all on screen and in a 900-pixel panel, and
    selecting all their keys and moving them by a frame, or deleting them and undoing the delete."""
    runs = {b["name"].split("/iterations")[0]: b for b in benchmarks("bench_dopesheet")}
    for kind in ("onscreen", "panel"):
        report("dope sheet redraw, 196 rows of 100 keys, %s (49)" % kind, runs["redraw/%s/196" % kind]["best_ms"],
               runs["redraw/%s/49" % kind]["best_ms"], 4, "ms")
    report("dope sheet select all and move by a frame, 19600 keys (4900)", runs["selectAndMove/196"]["best_ms"],
           runs["selectAndMove/49"]["best_ms"], 8, "ms")
    report("dope sheet select all, delete and undo, 19600 keys (4900)", runs["deleteAndUndo/196"]["best_ms"],
           runs["deleteAndUndo/49"]["best_ms"], 8, "ms")


def gui_startup():
    """The windowed program from its start to its first window shown, against the renderer's whole start-up."""
    store = os.path.join(ENV["HOME"], ".config", "Velka")
    os.makedirs(store, exist_ok=True)
    with open(os.path.join(store, "Ombrix.conf"), "w") as f:
        f.write("[General]\ncheckForUpdates=false\n")

    def until_window(env):
        start = time.perf_counter()
        program = subprocess.Popen(["taskset", "-c", CORES, os.path.join(BUILD, "bin", "Ombrix")],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=env)
        while True:
            # The main window, titled by its untitled project; the splash screen comes before it.
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.pid), "--name",
                                    r"^Untitled\.oxp"], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if found.stdout.strip():
                seconds = time.perf_counter() - start
                break
            if program.poll() is not None or time.perf_counter() - start > 60:
                program.kill()
                sys.exit("the windowed program showed no window")
            time.sleep(0.01)
        program.terminate()
        program.wait()
        return seconds

    with x_server() as display:
        env = dict(ENV, DISPLAY=display)
        until_window(env)
        ours = statistics.median(until_window(env) for _ in range(5))
    reference = statistics.median(run([RENDERER, "-t"])[0] for _ in range(5))
    report("windowed start-up to the first window (renderer start-up, -t)", ours, reference, 3)


def renderer_pairs():
    """The renderer against reference tools: frames, start-up, graph growth, roto and memory."""
    subprocess.run([os.path.join(HERE, "footage.sh"), FOOTAGE, "24"], check=True)
    frames = os.path.join(FOOTAGE, "%s.#.exr")
    run(["oiiotool", "--version"])

    for transformed, goal, extra in ((False, 0.5, []),
                                     (True, 0.2, ["--rotate:filter=triangle", "10", "--blur", "21x21"])):
        out = fresh("ours")
        ours = run([RENDERER, "-w", "Bench", "1-24",
                    script("merge", footage=FOOTAGE, out=out, transformed=transformed, frames=24)])[0]
        out = fresh("reference")
        reference = run(["oiiotool", "--frames", "1-24", frames % "fg"] + extra +
                        [frames % "bg", "--over", "-d", "half", "--compression", "zip", "-o", out + "/o.#.exr"])[0]
        label = "rotate 10, blur 21, merge over, 24 HD frames" if transformed else "merge over, 24 HD frames"
        report(label + " (oiiotool)", ours, reference, goal)

    ours = statistics.median(run([RENDERER, "-t"])[0] for _ in range(5))
    reference = statistics.median(run(["oiiotool", "--version"])[0] for _ in range(5))
    report("start-up, warm plug-in cache, -t on empty input (oiiotool --version)", ours, reference, 1.5)

    times = {}
    for count in (500, 2000):
        project = os.path.join(fresh("nodes"), "nodes.oxp")
        times[count] = seconds_printed(run([RENDERER, "-t", script("nodes", count=count, project=project)])[2])
    report("create, connect, save and load 2000 nodes (500)", times[2000], times[500], 6)

    for count in (12, 24):
        out = fresh("diamonds")
        times[count] = seconds_printed(run([RENDERER, "-t", script("diamonds", count=count, out=out)])[2])
    report("one small frame through 24 stacked diamonds (12)", times[24], times[12], 4)

    for count in (50, 200):
        out = fresh("shapes")
        times[count] = seconds_printed(run([RENDERER, "-t", script("shapes", count=count, out=out)])[2])
    report("build and render 200 small roto shapes (50)", times[200], times[50], 6)

    peaks = {}
    for last in (24, 240):
        out = fresh("memory")
        peaks[last] = run([RENDERER, "--setting", "maxRAMPercent=5", "-w", "Bench", "1-%d" % last,
                           script("memory", out=out, frames=last)])[1] / 1024.0
    report("peak memory over 240 frames, maxRAMPercent 5 (24 frames)", peaks[240], peaks[24], 1.25, "MB")


def playback_restart():
    """A parameter edit during playback in a window frozen for it, which stops the playback and starts it again, with
    10 panels of 200 parameters open: the main thread's time in the restart against one freeze and thaw of that window;
    and the same restart with the bin empty."""
    runs = {int(b["name"].split("panels:")[1].split("/")[0]): b
            for b in benchmarks("bench_playback", on_display=True)}
    full = runs[10]
    report("restart of playback by an edit, 10 panels of 200 parameters (freeze and thaw)", full["best_ms"],
           full["freeze_thaw_ms"], 0.1, "ms")
    inform("the same restart (the bin empty)", full["best_ms"], runs[0]["best_ms"], "ms")
    inform("one freeze and thaw of that window, ms (its labels: the ratio is ms per label)", full["freeze_thaw_ms"],
           full["labels"], "")


def viewer_pairs():
    display_buffers()
    cached_frame_hand_over()
    viewer_frame_show()
    playback_restart()


PAIRS = (("render", renderer_pairs), ("viewer", viewer_pairs), ("tracker", tracking), ("tracker", tracker_panel_key_move),
         ("panel", panel_open),
         ("panel", panels_restyle), ("panes", pane_move),
         ("nodegraph", node_graph_growth), ("roto", roto_panel_remove), ("curves", curve_key_drag),
         ("dopesheet", dope_sheet_redraw), ("scripteditor", script_editor_long_line),
         ("panel", table_damaged_cell),
         ("startup", gui_startup))


def main():
    unknown = set(GROUPS) - {name for name, _ in PAIRS}
    if unknown:
        sys.exit("no such group: %s (groups: %s)" % (", ".join(sorted(unknown)), ", ".join(n for n, _ in PAIRS)))
    os.makedirs(ENV["HOME"], exist_ok=True)
    # Warms the plug-in cache and the file system cache.
    run([RENDERER, "-t"])
    print("load average %.1f %.1f %.1f" % os.getloadavg(), flush=True)
    for name, pairs in PAIRS:
        if not GROUPS or name in GROUPS:
            pairs()
    print("load average %.1f %.1f %.1f" % os.getloadavg(), flush=True)


main()
