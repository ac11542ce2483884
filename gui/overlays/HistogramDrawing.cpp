// OpenGL first: Qt's headers bring the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

#include "engine/app/AppManager.h"
#include "gui/overlays/Histogram.h"
#include "gui/overlays/HistogramPrivate.h"
#include "gui/overlays/PlotGrid.h"

// The painting of the histogram panel, in plot coordinates (x = pixel value, y = normalised count).

namespace Ombrix {

namespace {

constexpr double kOpaqueTickPixels = 1000;
constexpr double kTickMinPixels = 5;

// Taking the array by reference keeps its length in the type, so only three-component colours are
// accepted; a plain pointer does not convert.
void color(const float (&c)[3], float alpha = 1.f) {
    glColor4f(c[0], c[1], c[2], alpha);
}

}  // namespace

// The text renderer is given the size of one widget pixel in plot units, which keeps the text the
// same size on screen at any zoom. With a screenHeight of 200 and a zoomFactor of 2 the plot shows
// 100 units; over a 400 pixel high widget that is 0.25 units per pixel. Horizontally aspectRatio
// divides as well.
void Histogram::renderText(double x, double y, const QString& text, const QColor& color, const QFont& font,
                           int flags) const {
    const HistogramView& v = _imp->view;
    if (text.isEmpty() || v.zoomFactor <= 0) return;
    const double yExtent = v.screenHeight / v.zoomFactor;
    const double xExtent = v.screenWidth / (v.zoomFactor * v.aspectRatio);
    // The negated comparisons also turn away NaN extents, which a plain "<= 0" would let through.
    if (!(yExtent > 0) || !(xExtent > 0) || width() <= 0 || height() <= 0) return;
    _imp->textRenderer.renderText(static_cast<float>(x), static_cast<float>(y),
                                  static_cast<float>(xExtent / width()), static_cast<float>(yExtent / height()), text,
                                  color, font, flags);
}

void Histogram::paintGL() {
    // No GL call may come before this check, so nothing is drawn, not even the background, until
    // OpenGL is loaded.
    if (!appPTR || !appPTR->isOpenGLLoaded()) return;
    if (width() <= 1 || height() <= 1) return;
    HistogramPrivate& d = *_imp;
    const double right = d.view.right(), top = d.view.top();
    // An empty or non-finite range cannot make a projection: glOrtho rejects equal planes. The
    // panel is only cleared, and returning before the pushes below keeps the GL stacks balanced.
    if (right == d.view.viewLeft || top == d.view.viewBottom || !std::isfinite(right) || !std::isfinite(top)) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // The attribute stack does not hold the matrices themselves, so both are pushed separately.
    // GL_TRANSFORM_BIT brings back the caller's matrix mode at the final pop.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // From here on vertices are given directly in plot coordinates. All of them lie at z = 0,
    // midway between the two depth planes.
    glOrtho(d.view.viewLeft, right, d.view.viewBottom, top, 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The grid comes first because the bars are blended additively over it, and the texts and
    // markers then land on top.
    d.drawScale();
    if (d.hasImage) {
        d.drawHistogramCPU();
        if (d.showPickerTexts) d.drawPicker();
        d.drawWarnings();
        if (d.showViewerPicker) d.drawViewerPicker();
    } else {
        d.drawMissingImage();
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

void HistogramPrivate::drawScale() {
    const int w = widget->width(), h = widget->height();
    if (h < 2) return;
    PlotGridStyle style;
    style.lineColor = scaleLineColor;
    style.textColor = scaleTextColor;
    style.minStepPixels = kTickMinPixels;
    style.opaqueStepPixels = kOpaqueTickPixels;
    style.verticalLabelFlags = Qt::AlignVCenter;
    // The corners are the centres of no particular tick, just the bottom left and top right
    // pixels, hence h - 1 and w - 1.
    drawPlotGrid(view.toPanel(0, h - 1), view.toPanel(w - 1, 0), w, h, QFontMetrics(font), style,
                 [this](double x, double y, const QString& text, const QColor& color, int flags) {
                     widget->renderText(x, y, text, color, font, flags);
                 });
}

void HistogramPrivate::drawHistogramCPU() {
    // Guards the divisions below: a zero bin count, pixel count or range would make the bar
    // heights infinite or NaN.
    if (binCount == 0 || pixelCount == 0 || !(rangeMax > rangeMin)) return;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
    glEnable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // Source and destination are summed, so where the bars of several channels overlap their
    // colours add up instead of the last one hiding the others.
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
    const double binWidth = (rangeMax - rangeMin) / binCount;
    // Scales counts to a density, so the bar heights do not depend on image size or bin width. For
    // a range of 0 to 1 with 100 bins and 1000 pixels, binWidth is 0.01 and the factor 0.1: a bin
    // of 50 pixels is drawn 5 high.
    const double normalisation = 1. / (pixelCount * binWidth);
    const bool rgb = displayMode == 0;
    // The attributes are already pushed here, so this way out has to pop them too.
    if ((rgb && (histograms[0].empty() || histograms[1].empty() || histograms[2].empty())) ||
        (!rgb && histograms[0].empty())) {
        glPopAttrib();
        return;
    }
    const float* modeColor = HistogramColors::grey;
    if (displayMode == 3) modeColor = HistogramColors::pureRed;
    if (displayMode == 4) modeColor = HistogramColors::pureGreen;
    if (displayMode == 5) modeColor = HistogramColors::pureBlue;
    glBegin(GL_LINES);
    for (unsigned i = 0; i < binCount; ++i) {
        // Each bar stands at the left edge of its bin, so the last one is a binWidth short of
        // rangeMax.
        const double x = rangeMin + i * binWidth;
        if (rgb) {
            const float* colors[3] = {HistogramColors::red, HistogramColors::green, HistogramColors::blue};
            for (int c = 0; c < 3; ++c) {
                if (i >= histograms[c].size()) continue;
                glColor3f(colors[c][0], colors[c][1], colors[c][2]);
                glVertex2d(x, 0);
                glVertex2d(x, histograms[c][i] * normalisation);
            }
        } else if (i < histograms[0].size()) {
            glColor3f(modeColor[0], modeColor[1], modeColor[2]);
            glVertex2d(x, 0);
            glVertex2d(x, histograms[0][i] * normalisation);
        }
    }
    glEnd();
    glPopAttrib();
}

void HistogramPrivate::drawPicker() {
    const QFontMetrics metrics(font);
    const QString* texts[4] = {&pickerXText, &pickerValueTexts[0], &pickerValueTexts[1], &pickerValueTexts[2]};
    int widest = 0;
    for (const QString* t : texts) widest = std::max(widest, metrics.horizontalAdvance(*t));
    const int h = metrics.height();
    const float* lineColors[4] = {HistogramColors::grey,
                                  displayMode == 0 ? HistogramColors::pureRed : HistogramColors::grey,
                                  HistogramColors::pureGreen, HistogramColors::pureBlue};
    for (int k = 1; k <= 4; ++k) {
        const QString& text = *texts[k - 1];
        if (text.isEmpty()) continue;
        // Rows are h + 5 pixels apart and share a left edge set by the widest text. With h = 15
        // they fall at 25, 45, 65 and 85; an empty text leaves its row blank.
        const QPointF at = view.toPanel(widget->width() - widest - 10, k * (h + 5) + 5);
        const float* c = lineColors[k - 1];
        widget->renderText(at.x(), at.y(), text, QColor::fromRgbF(c[0], c[1], c[2], 1.), font, 0);
    }
}

void HistogramPrivate::drawWarnings() {
    if (mipmapLevel == 0) return;
    const QFontMetrics metrics(font);
    const QString text = QCoreApplication::translate("Histogram", "Image downscaled");
    // 5 * height + 30 equals 5 * (height + 5) + 5, the row just below the four of drawPicker, so
    // the two never share a row.
    const QPointF at = view.toPanel(widget->width() - metrics.horizontalAdvance(text) - 10, 5 * metrics.height() + 30);
    widget->renderText(at.x(), at.y(), text, QColor(220, 220, 0), font, 0);
}

void HistogramPrivate::drawViewerPicker() {
    glPushAttrib(GL_LINE_BIT | GL_CURRENT_BIT);
    glLineWidth(2);
    // Taken from the widget's edges, so the markers span the full height however the plot is
    // panned or zoomed.
    const double top = view.toPanel(0, 0).y();
    const double bottom = view.toPanel(0, widget->height()).y();
    auto line = [&](double x, const float (&c)[3]) {
        color(c);
        glBegin(GL_LINES);
        glVertex2d(x, top);
        glVertex2d(x, bottom);
        glEnd();
    };
    const double r = viewerPickerColor[0], g = viewerPickerColor[1], b = viewerPickerColor[2],
                 a = viewerPickerColor[3];
    switch (displayMode) {
        case 0:
            line(r, HistogramColors::pureRed);
            line(g, HistogramColors::pureGreen);
            line(b, HistogramColors::pureBlue);
            line(a, HistogramColors::grey);
            break;
        case 1:
            line(a, HistogramColors::grey);
            break;
        case 2:
            // The weights add up to 1, so a neutral colour of 0.5 in all three channels is marked
            // at 0.5.
            line(0.299 * r + 0.587 * g + 0.114 * b, HistogramColors::grey);
            break;
        case 3:
            line(r, HistogramColors::grey);
            break;
        case 4:
            line(g, HistogramColors::grey);
            break;
        default:
            line(b, HistogramColors::grey);
            break;
    }
    glLineWidth(1);
    glPopAttrib();
}

void HistogramPrivate::drawMissingImage() {
    const QPointF topLeft = view.toPanel(0, 0);
    const QPointF bottomRight = view.toPanel(widget->width(), widget->height());
    glPushAttrib(GL_LINE_BIT | GL_CURRENT_BIT);
    glLineWidth(1.5f);
    glColor4f(0.9f, 0.9f, 0.f, 1.f);
    glBegin(GL_LINES);
    glVertex2d(topLeft.x(), topLeft.y());
    glVertex2d(bottomRight.x(), bottomRight.y());
    glVertex2d(topLeft.x(), bottomRight.y());
    glVertex2d(bottomRight.x(), topLeft.y());
    glEnd();
    glPopAttrib();
    const QFontMetrics metrics(font);
    const QString text = QCoreApplication::translate("Histogram", "Missing image");
    // Centred in pixels before the conversion: a text 100 wide in a 300 wide panel starts at 100.
    const QPointF at = view.toPanel((widget->width() - metrics.horizontalAdvance(text)) / 2., metrics.height() + 10);
    widget->renderText(at.x(), at.y(), text, QColor(220, 0, 0), font, 0);
}

}  // namespace Ombrix
