# Draws a moved square and, in a layer of its own, a feathered circle that slides right over ten frames; saves the
# project and renders it as EXR frames.
import os

out = os.path.abspath("out")
os.makedirs(out, exist_ok=True)
app.getProjectParam("outputFormat").set("square_256")
shapes = app.createNode("velkafx.built-in.Roto")
shapes.setScriptName("Shapes")
roto = shapes.getRotoContext()

square = roto.createRectangle(20, 120, 60, 1)
square.getParam("translate").set(100, 0)

layer = roto.createLayer()
layer.setScriptName("Moving")
circle = roto.createEllipse(64, 190, 40, True, 1)
layer.addItem(circle)
circle.setFeatherDistance(10, 1)
translate = circle.getParam("translate")
translate.setValueAtTime(0, 1, 0)
translate.setValueAtTime(100, 10, 0)

write = app.createWriter(os.path.join(out, "drawn.####.exr"))
write.setScriptName("Frames")
write.connectInput(0, shapes)
assert app.saveProject(os.path.join(out, "shapes.oxp"))
