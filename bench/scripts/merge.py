# Reads a foreground and a background sequence, puts the one over the other and writes half zip EXRs.
# Set before: footage (folder of fg.####.exr and bg.####.exr), out (folder), and optionally transformed.
fg = app.createNode("velkafx.openfx.ReadOIIO")
fg.getParam("filename").setValue(footage + "/fg.####.exr")
bg = app.createNode("velkafx.openfx.ReadOIIO")
bg.getParam("filename").setValue(footage + "/bg.####.exr")
top = fg
if transformed:
    rotate = app.createNode("kelvo.openfx.TransformPlugin")
    rotate.connectInput(0, fg)
    rotate.getParam("rotate").setValue(10)
    rotate.getParam("filter").set("bilinear")
    blur = app.createNode("kelvo.cimg.CImgBlur")
    blur.connectInput(0, rotate)
    blur.getParam("size").setValue(21, 0)
    blur.getParam("size").setValue(21, 1)
    top = blur
merge = app.createNode("kelvo.openfx.MergePlugin")
merge.connectInput(0, bg)
merge.connectInput(1, top)
write = app.createNode("velkafx.openfx.WriteOIIO")
write.setScriptName("Bench")
write.getParam("filename").setValue(out + "/o.####.exr")
write.connectInput(0, merge)
