// OpenGL first: Qt's headers bring the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include "gui/overlays/PlotGrid.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>

#include "gui/widgets/ScaleTicks.h"

namespace Ombrix {

void drawPlotGrid(const QPointF& bottomLeft, const QPointF& topRight, int width, int height,
                  const QFontMetrics& metrics, const PlotGridStyle& style, const PlotTextWriter& writeText) {
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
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
            if (horizontal) {
                glVertex2d(g.value, bottomLeft.y());
                glVertex2d(g.value, topRight.y());
            } else {
                glVertex2d(bottomLeft.x(), g.value);
                glVertex2d(topRight.x(), g.value);
            }
            glEnd();

            const QString label = QString::number(g.value, 'g', 6);
            const double labelPixels = horizontal ? metrics.horizontalAdvance(label) : metrics.height();
            const double textAlpha = graduationLabelAlpha(g.size, rangeMin, rangeMax, pixels, labelPixels, room);
            if (textAlpha <= 0) continue;
            QColor c = style.textColor;
            c.setAlpha(static_cast<int>(std::min(g.alpha, textAlpha) * 255));
            if (horizontal) {
                writeText(g.value, bottomLeft.y(), label, c, Qt::AlignHCenter);
            } else {
                // Text stands on its lower edge: to centre it on the line, lower it by half a line.
                int flags = style.verticalLabelFlags;
                double y = g.value;
                if ((flags & Qt::AlignVCenter) && pixels > 1) {
                    y -= 0.5 * metrics.height() * (rangeMax - rangeMin) / (pixels - 1);
                    flags &= ~Qt::AlignVCenter;
                }
                writeText(bottomLeft.x(), y, label, c, flags);
            }
        }
    }
    glPopAttrib();
}

}  // namespace Ombrix
