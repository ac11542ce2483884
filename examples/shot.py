# A short shot: a title slides in over a city at dusk, tilting as it moves, and drops a soft shadow, while a vignette
# drawn as a roto shape closes in on the frame.
#
# Run from the top folder of the source tree, once the plates exist (examples/plates.sh out/plates):
#     build/bin/OmbrixRenderer -w Frames -w Movie examples/shot.py
# It saves the graph as out/shot.oxp and renders out/frames/shot.####.png and out/shot.mov.

import os

out = os.path.abspath("out")
plates = os.path.join(out, "plates")
first, last = 1, 48

app.getProjectParam("outputFormat").set("HD_720")
app.getProjectParam("frameRange").setValue(first, 0)
app.getProjectParam("frameRange").setValue(last, 1)

# The plates.
sky = app.createReader(os.path.join(plates, "sky.exr"))
sky.setScriptName("Sky")
title = app.createReader(os.path.join(plates, "title.exr"))
title.setScriptName("Title")

# The background a little out of focus.
defocus = app.createNode("kelvo.cimg.CImgBlur")
defocus.setScriptName("Defocus")
defocus.connectInput(0, sky)
defocus.getParam("size").setValue(4, 0)
defocus.getParam("size").setValue(4, 1)

# The title's move: keyframes on its position and scale, and a tilt that follows its speed by an expression.
move = app.createNode("kelvo.openfx.TransformPlugin")
move.setScriptName("Move")
move.connectInput(0, title)
translate = move.getParam("translate")
for frame, x, y in ((first, -950, 380), (30, 190, 330), (last, 190, 330)):
    translate.setValueAtTime(x, frame, 0)
    translate.setValueAtTime(y, frame, 1)
scale = move.getParam("scale")
for frame, s in ((first, 0.7), (30, 1.0)):
    scale.setValueAtTime(s, frame, 0)
    scale.setValueAtTime(s, frame, 1)
move.getParam("center").setValue(450, 0)
move.getParam("center").setValue(120, 1)
move.getParam("rotate").setExpression(
    "-0.12 * (thisNode.translate.getValueAtTime(frame + 1, 0) - thisNode.translate.getValueAtTime(frame, 0))",
    False, 0)

# The shadow, as a group of its own: the title's matte, pushed down and right, blurred, made dark.
shadow = app.createNode("velkafx.built-in.Group")
shadow.setScriptName("Shadow")
matte = shadow.getNode("Input1")
offset = app.createNode("kelvo.openfx.TransformPlugin", -1, shadow)
offset.setScriptName("Offset")
offset.connectInput(0, matte)
offset.getParam("translate").setValue(24, 0)
offset.getParam("translate").setValue(-30, 1)
soften = app.createNode("kelvo.cimg.CImgBlur", -1, shadow)
soften.setScriptName("Soften")
soften.connectInput(0, offset)
soften.getParam("size").setValue(40, 0)
soften.getParam("size").setValue(40, 1)
dark = app.createNode("kelvo.openfx.ConstantPlugin", -1, shadow)
dark.setScriptName("Dark")
dark.getParam("color").setValue(0.0, 0)
dark.getParam("color").setValue(0.0, 1)
dark.getParam("color").setValue(0.01, 2)
dark.getParam("color").setValue(0.7, 3)
cut = app.createNode("kelvo.openfx.MergePlugin", -1, shadow)
cut.setScriptName("Cut")
cut.getParam("operation").set("in")
cut.connectInput(0, soften)
cut.connectInput(1, dark)
output = shadow.getNode("Output1")
output.disconnectInput(0)
assert output.connectInput(0, cut)
shadow.connectInput(0, move)

# The composite: shadow over the background, title over both.
ground = app.createNode("kelvo.openfx.MergePlugin")
ground.setScriptName("ShadowOver")
ground.connectInput(0, defocus)
ground.connectInput(1, shadow)
comp = app.createNode("kelvo.openfx.MergePlugin")
comp.setScriptName("TitleOver")
comp.connectInput(0, ground)
comp.connectInput(1, move)

# The vignette: a feathered ellipse drawn with roto that narrows over the shot, and a dark card cut out by it.
iris = app.createNode("velkafx.built-in.Roto")
iris.setScriptName("Iris")
roto = iris.getRotoContext()
ellipse = roto.createEllipse(640, 360, 1250, True, first)
ellipse.setScriptName("Opening")
ellipse.setFeatherDistance(120, first)
for index in range(ellipse.getNumControlPoints()):
    x, y = ellipse.getControlPointPosition(index, first)[:2]
    # Towards the centre, by a quarter of the way, at the end of the shot.
    ellipse.movePointByIndex(index, last, (640 - x) * 0.25, (360 - y) * 0.25)
ellipse.getParam("center").set(640, 360)
ellipse.getParam("uniform").setValue(False)
ellipse.getParam("scale").set(1.0, 0.62)
shade = app.createNode("kelvo.openfx.ConstantPlugin")
shade.setScriptName("Shade")
shade.getParam("color").setValue(0.0, 0)
shade.getParam("color").setValue(0.0, 1)
shade.getParam("color").setValue(0.0, 2)
shade.getParam("color").setValue(0.65, 3)
vignette = app.createNode("kelvo.openfx.MergePlugin")
vignette.setScriptName("Vignette")
vignette.getParam("operation").set("out")
vignette.connectInput(0, iris)
vignette.connectInput(1, shade)
framed = app.createNode("kelvo.openfx.MergePlugin")
framed.setScriptName("Framed")
framed.connectInput(0, comp)
framed.connectInput(1, vignette)


def writer(name, plugin, filename):
    node = app.createNode(plugin)
    node.setScriptName(name)
    node.getParam("filename").setValue(filename)
    node.getParam("frameRange").set("manual")
    node.getParam("firstFrame").setValue(first)
    node.getParam("lastFrame").setValue(last)
    node.connectInput(0, framed)
    return node


writer("Frames", "velkafx.openfx.WriteOIIO", os.path.join(out, "frames", "shot.####.png"))
writer("Movie", "velkafx.openfx.WriteFFmpeg", os.path.join(out, "shot.mov"))

assert app.saveProject(os.path.join(out, "shot.oxp"))
