#include <gtest/gtest.h>

#include <cmath>

#include "gui/viewer/ViewerProjection.h"

namespace Ombrix::Test {
namespace {

// OpenGL shrinks a texture with its minification filter once one screen pixel spans more than one texel along
// either axis, and enlarges it with its magnification filter otherwise, one texel a pixel included.
TEST(ViewerProjection, ATextureIsMinifiedWhenAPixelSpansMoreThanOneTexelAlongEitherAxis) {
    struct Case {
        double zoom, zoomAspect;
        int wide, high;
        RectD drawn;
        bool minified;
        const char* what;
    };
    const RectD hd(0, 0, 1920, 1080);
    const Case cases[] = {
        {1., 1., 1920, 1080, hd, false, "one texel a pixel"},
        {0.4683, 1., 1920, 1080, hd, true, "fitted into a small view"},
        {0.999, 1., 1920, 1080, hd, true, "just below full size"},
        {2., 1., 1920, 1080, hd, false, "zoomed in"},
        {0.75, 1., 960, 540, hd, false, "half resolution at 75 %: 1.5 pixels a texel"},
        {0.4, 1., 960, 540, hd, true, "half resolution at 40 %"},
        {1., 1., 1920, 1080, RectD(0, 0, 3840, 1080), false, "wide pixels: enlarged across"},
        {1., 0.5, 1920, 1080, hd, true, "drawn half as wide: shrunk across only"},
        {0.5, 2., 1920, 1080, hd, true, "drawn half as high at full width: shrunk down only"},
        {1., 1., 1920, 1080, RectD(0, 0, 0, 1080), false, "nothing drawn"},
    };
    for (const Case& c : cases) {
        ViewerProjection p;
        p.zoomFactor = c.zoom;
        p.zoomPixelAspectRatio = c.zoomAspect;
        EXPECT_EQ(isTextureMinified(p, c.wide, c.high, c.drawn), c.minified) << c.what;
    }
}

// A zoom past a limit stops on the limit itself, from whatever zoom it starts (the view is saved with the project,
// which takes back no zoom outside the limits), and the point zoomed about stays under the pointer.
TEST(ViewerProjection, AZoomPastALimitStopsExactlyOnItAndKeepsThePointInPlace) {
    const QPointF point(713.25, 402.5);
    for (int i = 0; i <= 400; ++i) {
        const double from = 0.01 * std::pow(102400., i / 400.);
        for (const double scale : {1e6, 1e-6}) {
            ViewerProjection p;
            p.screenWidth = 900;
            p.screenHeight = 600;
            p.left = -37.5;
            p.bottom = 12.25;
            p.zoomFactor = from;
            const QPointF before = p.toWidget(point);
            p.zoomAbout(point, scale);
            EXPECT_EQ(p.zoomFactor, scale > 1 ? ViewerProjection::kMaxZoom : ViewerProjection::kMinZoom)
                << "from " << from;
            const QPointF after = p.toWidget(point);
            EXPECT_NEAR(after.x(), before.x(), 1e-6) << "from " << from;
            EXPECT_NEAR(after.y(), before.y(), 1e-6) << "from " << from;
        }
    }
}

}  // namespace
}  // namespace Ombrix::Test
