# Builds `count` small feathered shapes in a roto node, as a user draws them, a new layer for every quarter of them,
# and renders one frame of them. Prints the seconds of both together.
import time
app.getProjectParam("outputFormat").set("square_256")
start = time.perf_counter()
roto = app.createNode("velkafx.built-in.Roto")
context = roto.getRotoContext()
for i in range(count):
    if i % (count // 4) == 0:
        context.createLayer()
    x, y = 8 + (i * 37) % 240, 8 + (i * 53) % 240
    shape = context.createEllipse(x, y, 6, True, 1) if i % 2 else context.createRectangle(x, y, 6, 1)
    shape.setFeatherDistance(2, 1)
write = app.createWriter(out + "/s.####.exr")
write.connectInput(0, roto)
app.render(write, 1, 1)
print("seconds %.4f" % (time.perf_counter() - start))
