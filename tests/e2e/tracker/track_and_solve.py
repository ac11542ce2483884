# Tracks the gravel plate moved by a known drift, forward and backward with several tracks, solves a transform
# and a corner pin from the tracks, and exports the transform linked and baked. Prints "tracker ok" when every
# check holds; any failed check raises, and the renderer exits with 1.

import math
import os
import sys
import time

plates = os.path.join(os.path.abspath("out"), "plates")
first, last = 1, 51


def drift(frame):
    return (0.37 * (frame - 1) + 2.5 * math.sin(0.3 * frame), -0.29 * (frame - 1) + 1.5 * math.cos(0.23 * frame))


ground = app.createReader(os.path.join(plates, "ground.exr"))
move = app.createNode("kelvo.openfx.TransformPlugin")
move.connectInput(0, ground)
# A cubic that reproduces ramps, so that the drift is the motion of every feature to a small fraction of a pixel.
move.getParam("filter").set("keys")
move.getParam("translate").setExpression(
    "0.37 * (frame - 1) + 2.5 * math.sin(0.3 * frame)", False, 0)
move.getParam("translate").setExpression(
    "-0.29 * (frame - 1) + 1.5 * math.cos(0.23 * frame)", False, 1)

node = app.createNode("velkafx.built-in.Tracker")
node.connectInput(0, move)
tracker = node.getTrackerContext()
features = [(300.0, 200.0), (900.0, 250.0), (950.0, 520.0), (320.0, 500.0)]


def placed(frame):
    tracks = []
    for x, y in features:
        track = tracker.createTrack()
        dx, dy = drift(frame)
        track.getParam("centerPoint").setValueAtTime(x + dx, frame, 0)
        track.getParam("centerPoint").setValueAtTime(y + dy, frame, 1)
        tracks.append(track)
    return tracks


def wait_for(tracks, frame):
    deadline = time.time() + 300
    while any(t.getParam("centerPoint").getKeyIndex(frame, 0) < 0 for t in tracks):
        if time.time() > deadline:
            raise RuntimeError("tracking did not reach frame %d" % frame)
        time.sleep(0.05)
    time.sleep(0.5)


def worst_error(tracks, frames):
    worst = 0.0
    for (x, y), track in zip(features, tracks):
        centre = track.getParam("centerPoint")
        for f in frames:
            dx, dy = drift(f)
            worst = max(worst, abs(centre.getValueAtTime(f, 0) - (x + dx)), abs(centre.getValueAtTime(f, 1) - (y + dy)))
    return worst


forward = placed(first)
tracker.startTracking(forward, first, last, True)
wait_for(forward, last - 1)
error = worst_error(forward, range(first, last))
print("forward worst error %.4f" % error)
assert error < 0.1, error

backward = placed(last)
tracker.startTracking(backward, last, first - 1, False)
wait_for(backward, first)
error = worst_error(backward, range(first, last + 1))
print("backward worst error %.4f" % error)
assert error < 0.1, error
for track in backward:
    track.getParam("enabled").setValue(False)

# A transform: the match-move of the drift, relative to frame 1.
node.getParam("transformType").set("Transform")
node.getParam("referenceFrame").setValue(first)
node.getParam("motionType").set("Match-Move")
translate = node.getParam("translate")
for f in (10, 30, 50):
    dx, dy = drift(f)
    x0, y0 = drift(first)
    assert abs(translate.getValueAtTime(f, 0) - (dx - x0)) < 0.1, (f, translate.getValueAtTime(f, 0), dx - x0)
    assert abs(translate.getValueAtTime(f, 1) - (dy - y0)) < 0.1, (f, translate.getValueAtTime(f, 1), dy - y0)

# The export, linked and baked.
before = set(n.getScriptName() for n in app.getChildren())
node.getParam("exportLink").setValue(True)
node.getParam("export").trigger()
node.getParam("exportLink").setValue(False)
node.getParam("export").trigger()
made = [n for n in app.getChildren() if n.getScriptName() not in before]
assert len(made) == 2, [n.getScriptName() for n in made]
linked, baked = made
for exported in made:
    assert exported.getPluginID() == "kelvo.openfx.TransformPlugin", exported.getPluginID()
    assert abs(exported.getParam("translate").getValueAtTime(30, 0) - translate.getValueAtTime(30, 0)) < 1e-9
# A new solve shows in the linked node only.
node.getParam("referenceFrame").setValue(20)
assert abs(linked.getParam("translate").getValueAtTime(30, 0) - translate.getValueAtTime(30, 0)) < 1e-9
assert abs(baked.getParam("translate").getValueAtTime(30, 0) - translate.getValueAtTime(30, 0)) > 0.5

# A corner pin from the four tracks follows the drift too.
node.getParam("referenceFrame").setValue(first)
node.getParam("transformType").set("CornerPin")
for i in range(1, 5):
    src = node.getParam("from%d" % i)
    dst = node.getParam("to%d" % i)
    dx, dy = drift(40)
    x0, y0 = drift(first)
    assert abs(dst.getValueAtTime(40, 0) - (src.getValueAtTime(first, 0) + dx - x0)) < 0.2, i
    assert abs(dst.getValueAtTime(40, 1) - (src.getValueAtTime(first, 1) + dy - y0)) < 0.2, i

# The renderer wants something to render: two frames of the corner-pinned tracker.
write = app.createNode("velkafx.openfx.WriteOIIO")
write.getParam("filename").setValue(os.path.join(os.path.abspath("out"), "pinned", "pinned.####.png"))
write.getParam("frameRange").set("manual")
write.getParam("firstFrame").setValue(1)
write.getParam("lastFrame").setValue(2)
write.connectInput(0, node)

print("tracker ok")
