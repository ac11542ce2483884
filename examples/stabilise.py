# A handheld shot of gravel, steadied: two tracks follow the ground through the shake, and the tracker turns their
# motion into the transform that holds the picture still.
#
# Run from the top folder of the source tree, once the plates exist (examples/plates.sh out/plates):
#     build/bin/OmbrixRenderer -w Steady examples/stabilise.py
# It renders the shaky shot to out/shaky/shaky.####.png and the steadied one to out/steady/steady.####.png.

import os
import time

out = os.path.abspath("out")
plates = os.path.join(out, "plates")
first, last = 1, 48

app.getProjectParam("outputFormat").set("HD_720")
app.getProjectParam("frameRange").setValue(first, 0)
app.getProjectParam("frameRange").setValue(last, 1)

ground = app.createReader(os.path.join(plates, "ground.exr"))
ground.setScriptName("Ground")

# The handheld camera: a wobble of a few pixels and a slight roll, driven by expressions.
shake = app.createNode("kelvo.openfx.TransformPlugin")
shake.setScriptName("Handheld")
shake.connectInput(0, ground)
shake.getParam("translate").setExpression("5 * sin(frame * 1.3) + 3 * sin(frame * 0.47)", False, 0)
shake.getParam("translate").setExpression("4 * cos(frame * 1.1) + 2 * sin(frame * 0.71)", False, 1)
shake.getParam("rotate").setExpression("0.6 * sin(frame * 0.9)", False, 0)
shake.getParam("filter").set("keys")
shake.getParam("center").setValue(640, 0)
shake.getParam("center").setValue(360, 1)

# Two tracks on the ground, far apart so that the roll shows, tracked over the whole shot.
stabiliser = app.createNode("velkafx.built-in.Tracker")
stabiliser.setScriptName("Stabiliser")
stabiliser.connectInput(0, shake)
tracker = stabiliser.getTrackerContext()
tracks = []
for x, y in ((320, 240), (960, 480)):
    track = tracker.createTrack()
    track.getParam("centerPoint").setValue(x, 0)
    track.getParam("centerPoint").setValue(y, 1)
    tracks.append(track)
tracker.startTracking(tracks, first, last + 1, True)

# Tracking runs on the tracker's own thread: wait for its last frame.
deadline = time.time() + 300
while any(t.getParam("centerPoint").getKeyIndex(last, 0) < 0 for t in tracks):
    if time.time() > deadline:
        raise RuntimeError("tracking did not reach frame %d" % last)
    time.sleep(0.05)
time.sleep(0.5)

# Stabilise against the first frame: the solve is done when the parameter is set.
stabiliser.getParam("transformType").set("Transform")
stabiliser.getParam("referenceFrame").setValue(first)
stabiliser.getParam("motionType").set("Stabilize")


def writer(name, source, filename):
    node = app.createNode("velkafx.openfx.WriteOIIO")
    node.setScriptName(name)
    node.getParam("filename").setValue(filename)
    node.getParam("frameRange").set("manual")
    node.getParam("firstFrame").setValue(first)
    node.getParam("lastFrame").setValue(last)
    node.connectInput(0, source)
    return node


writer("Shaky", shake, os.path.join(out, "shaky", "shaky.####.png"))
writer("Steady", stabiliser, os.path.join(out, "steady", "steady.####.png"))
