// OpenGL first: Qt's headers bring the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include "gui/overlays/PlotGrid.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

#include "gui/widgets/ScaleTicks.h"

namespace Ombrix {

void drawPlotGrid(const QPointF& bottomLeft, const QPointF& topRight, int width, int height,
                  const QFontMetrics& metrics, const PlotGridStyle& style, const PlotTextWriter& writeText) {
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The columns, in pixels from the left edge, of the values written along the bottom edge: a value of the left
    // edge that would write over one of them, by the corner, is left out.
    std::vector<std::pair<double, double>> bottomLabels;
    const double pixelsPerX =
        width > 1 && topRight.x() > bottomLeft.x() ? (width - 1) / (topRight.x() - bottomLeft.x()) : 0;
    const double pixelsPerY =
        height > 1 && topRight.y() > bottomLeft.y() ? (height - 1) / (topRight.y() - bottomLeft.y()) : 0;
    for (int axis = 0; axis < 2; ++axis) {
        const bool horizontal = axis == 0;
        const double rangeMin = horizontal ? bottomLeft.x() : bottomLeft.y();
        const double rangeMax = horizontal ? topRight.x() : topRight.y();
        const double pixels = horizontal ? width : height;
        if (!(rangeMax - rangeMin > 0) || pixels <= 0) continue;
        // The room a label needs beside its own width: two digits across, a line of text upwards.
        const double room = horizontal ? metrics.horizontalAdvance(QStringLiteral("00")) : metrics.height();
        for (const Graduation& g :
             scaleGraduations(rangeMin, rangeMax, pixels, style.minStepPixels, style.opaqueStepPixels)) {
            glColor4f(style.lineColor.redF(), style.lineColor.greenF(), style.lineColor.blueF(),
                      static_cast<float>(g.alpha));
            glBegin(GL_LINES);
            const double sx = style.vertexScale.x(), sy = style.vertexScale.y();
            if (horizontal) {
                glVertex2d(g.value * sx, bottomLeft.y() * sy);
                glVertex2d(g.value * sx, topRight.y() * sy);
            } else {
                glVertex2d(bottomLeft.x() * sx, g.value * sy);
                glVertex2d(topRight.x() * sx, g.value * sy);
            }
            glEnd();

            const QString label = graduationLabel(g.value, g.size);
            const double labelPixels = horizontal ? metrics.horizontalAdvance(label) : metrics.height();
            const double textAlpha = graduationLabelAlpha(g.size, rangeMin, rangeMax, pixels, labelPixels, room);
            if (textAlpha <= 0) continue;
            QColor c = style.textColor;
            c.setAlpha(static_cast<int>(std::min(g.alpha, textAlpha) * 255));
            if (horizontal) {
                const double centre = (g.value - bottomLeft.x()) * pixelsPerX;
                bottomLabels.emplace_back(centre - labelPixels / 2, centre + labelPixels / 2);
                writeText(g.value, bottomLeft.y(), label, c, Qt::AlignHCenter);
            } else {
                // Text stands on its lower edge: to centre it on the line, lower it by half a line.
                int flags = style.verticalLabelFlags;
                double y = g.value;
                if ((flags & Qt::AlignVCenter) && pixels > 1) {
                    y -= 0.5 * metrics.height() * (rangeMax - rangeMin) / (pixels - 1);
                    flags &= ~Qt::AlignVCenter;
                }
                // Its lower edge, in pixels from the bottom edge, below the top of the bottom row's values.
                if ((y - bottomLeft.y()) * pixelsPerY < metrics.height()) {
                    const double right = metrics.horizontalAdvance(label);
                    if (std::any_of(bottomLabels.begin(), bottomLabels.end(),
                                    [right](const auto& span) { return span.first < right && span.second > 0; }))
                        continue;
                }
                writeText(bottomLeft.x(), y, label, c, flags);
            }
        }
    }
    glPopAttrib();
}

}  // namespace Ombrix
