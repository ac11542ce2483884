#include "engine/base/gl/OpenGL.h"

#include <memory>

#include "engine/base/gl/OSGLContext.h"
#include "tests/engine/roto/toolbar/OverlayTest.h"

namespace Ombrix::Test {
namespace {

constexpr int kSize = 64;
using Rgb = std::array<int, 3>;

/// An offscreen compatibility context with a kSize x kSize colour buffer, cleared to black, whose projection shows
/// the canonical square (0, 0)-(kSize * scale, kSize * scale).
class OffscreenCanvas {
public:
    explicit OffscreenCanvas(double scale, bool coreProfile = false) {
        _context = coreProfile ? std::make_unique<OSGLContext>(FramebufferConfig{}, nullptr, 3, 2, GLRendererID{}, true)
                               : std::make_unique<OSGLContext>();
        _bound = std::make_unique<ScopedGLContext>(*_context);
        glGenFramebuffers(1, &_fbo);
        glGenRenderbuffers(1, &_colour);
        glBindRenderbuffer(GL_RENDERBUFFER, _colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colour);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw std::runtime_error("the colour buffer is incomplete");
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        if (coreProfile) return;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kSize * scale, 0, kSize * scale, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    ~OffscreenCanvas() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &_colour);
        glDeleteFramebuffers(1, &_fbo);
    }

    /// The pixel in 0..255 per channel; (0, 0) is the bottom left.
    Rgb at(int x, int y) const {
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

private:
    std::unique_ptr<OSGLContext> _context;
    std::unique_ptr<ScopedGLContext> _bound;
    GLuint _fbo = 0, _colour = 0;
};

/// Null, with the reason in `why`, on a machine where no offscreen context can be made.
std::unique_ptr<OffscreenCanvas> makeCanvas(double scale, std::string* why, bool coreProfile = false) {
    try {
        return std::make_unique<OffscreenCanvas>(scale, coreProfile);
    } catch (const std::exception& e) {
        *why = e.what();
        return nullptr;
    }
}

Rgb bytes(const Colour& c) {
    return {int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)), int(std::lround(c[2] * 255))};
}

#define SKIP_WITHOUT_GL(canvas, why) \
    if (!(canvas)) GTEST_SKIP() << "no offscreen OpenGL context on this machine: " << (why)

TEST_F(RotoOverlayTest, TheOverlayDrawsIntoAnOffscreenContext) {
    // Canonical units are half screen pixels: the square's corner (20, 20) lands on pixel (10, 10).
    viewport.pixelScaleX = viewport.pixelScaleY = 2;
    context->removeItem(shape, RotoItem::eSelectionReasonOther);
    shape = square(context, 20, 20, 60);
    state.selectedItems = {shape};
    state.selectedCps = {pair(1)};
    // Without feather bars on the points' normals, nothing covers the centres of the points.
    state.tool = eRotoToolSelectPoints;
    // The feather of the top edge runs 31 units above it, at the middle of pixel row 55.
    setFeather(2, 80, 111);
    setFeather(3, 20, 111);
    state.showCpsBbox = true;
    state.bboxLeft = 30, state.bboxRight = 70, state.bboxTop = 70, state.bboxBottom = 30;
    state.drag = RotoOverlayState::eDragBoxHandle;

    std::string why;
    const auto canvas = makeCanvas(2, &why);
    SKIP_WITHOUT_GL(canvas, why);
    ASSERT_TRUE(paintRotoOverlay(build()));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The selected point (80, 20) in the highlight colour, an unselected one in the points' colour, 6 pixels wide.
    EXPECT_EQ(canvas->at(40, 10), bytes(RotoOverlayColours::kHighlight));
    EXPECT_EQ(canvas->at(10, 10), bytes(RotoOverlayColours::kPoint));
    // Away from points and lines nothing is drawn.
    EXPECT_EQ(canvas->at(20, 20), (Rgb{0, 0, 0}));
    // The feather's top edge is dashed: factor 2 gives runs of two pixels, drawn and skipped.
    int lit = 0, dark = 0, changes = 0;
    bool previous = false;
    for (int x = 16; x < 36; ++x) {
        const bool on = canvas->at(x, 55)[2] > 20;
        (on ? lit : dark) += 1;
        if (x > 16 && on != previous) ++changes;
        previous = on;
    }
    EXPECT_GT(lit, 5);
    EXPECT_GT(dark, 5);
    EXPECT_GE(changes, 8);
    // The box's handle points in its grey: the middle of its top edge (50, 70). A handle being dragged hides the
    // arrows: the top one would be 15 pixels above it.
    EXPECT_EQ(canvas->at(25, 35), bytes(RotoOverlayColours::kBox));
    EXPECT_EQ(canvas->at(25, 50), (Rgb{0, 0, 0}));
}

TEST_F(RotoOverlayTest, TheOverlayLeavesTheContextsAttributesAsItFoundThem) {
    std::string why;
    const auto canvas = makeCanvas(1, &why);
    SKIP_WITHOUT_GL(canvas, why);
    glLineWidth(3);
    glDisable(GL_BLEND);
    EXPECT_TRUE(paintRotoOverlay(build()));
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 3.f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
}

TEST_F(RotoOverlayTest, ACoreProfileContextDrawsNothingAndSaysSo) {
    state.selectedCps = {pair(0)};
    std::string why;
    const auto canvas = makeCanvas(1, &why, true);
    SKIP_WITHOUT_GL(canvas, why);
    EXPECT_FALSE(paintRotoOverlay(build()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(canvas->at(10, 10), (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace Ombrix::Test
