# Renders one small frame through `count` stacked diamonds: each splits into two transforms that merge again.
# Prints the seconds of the render.
import time
app.getProjectParam("outputFormat").set("square_256")
previous = app.createNode("kelvo.openfx.ConstantPlugin")
for i in range(count):
    left = app.createNode("kelvo.openfx.TransformPlugin")
    left.connectInput(0, previous)
    left.getParam("translate").setValue(1, 0)
    right = app.createNode("kelvo.openfx.TransformPlugin")
    right.connectInput(0, previous)
    right.getParam("translate").setValue(-1, 0)
    merge = app.createNode("kelvo.openfx.MergePlugin")
    merge.getParam("operation").set("average")
    merge.connectInput(0, left)
    merge.connectInput(1, right)
    previous = merge
write = app.createWriter(out + "/d.####.exr")
write.connectInput(0, previous)
start = time.perf_counter()
app.render(write, 1, 1)
print("seconds %.4f" % (time.perf_counter() - start))
