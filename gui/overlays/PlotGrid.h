#pragma once

#include <QColor>
#include <QPointF>
#include <functional>

class QFontMetrics;
class QString;

namespace Ombrix {

/// How a plot's grid looks: the colours of its lines and of their values, how close its finest lines may stand
/// and from which spacing they are opaque (in pixels, as for `scaleGraduations`), and the alignment flags of the
/// values written along the vertical axis. With Qt::AlignVCenter among them a value is centred on its line: the
/// writer gets the position of the text's lower edge, half a line below the line, and the flag cleared.
struct PlotGridStyle {
    QColor lineColor;
    QColor textColor;
    double minStepPixels = 5;
    double opaqueStepPixels = 1000;
    int verticalLabelFlags = 0;
    /// The factors by which plot coordinates are multiplied on their way to OpenGL (the writer gets them unscaled).
    QPointF vertexScale{1, 1};
};

/// Writes `text` at (x, y) in plot coordinates, in `color`, aligned by the Qt alignment `flags`.
using PlotTextWriter = std::function<void(double x, double y, const QString& text, const QColor& color, int flags)>;

/// Draws the graduation lines of both axes of a plot that shows `bottomLeft` to `topRight` (plot coordinates) over
/// `width` x `height` pixels, each faded by how dense its step is, and writes the values of those whose labels fit
/// along the bottom and left edges. The current projection maps plot coordinates to the widget; the blending and
/// colour state are as before on return. GL thread, with the plot's context current.
void drawPlotGrid(const QPointF& bottomLeft, const QPointF& topRight, int width, int height,
                  const QFontMetrics& metrics, const PlotGridStyle& style, const PlotTextWriter& writeText);

}  // namespace Ombrix
