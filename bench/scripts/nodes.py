# Creates a chain of `count` transforms, saves it, and loads it again; prints the seconds that took.
import time
start = time.perf_counter()
previous = app.createNode("kelvo.openfx.ConstantPlugin")
for i in range(count):
    node = app.createNode("kelvo.openfx.TransformPlugin")
    node.connectInput(0, previous)
    previous = node
assert app.saveProject(project)
assert app.loadProject(project) is not None
print("seconds %.4f" % (time.perf_counter() - start))
