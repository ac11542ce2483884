#pragma once

// The state of the histogram panel, shared by its event code and its painting.

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/RectI.h"
#include "engine/viewer/HistogramCPU.h"
#include "gui/viewer/TextRenderer.h"
#include "gui/widgets/PlotProjection.h"

class QAction;
class QActionGroup;

namespace Ombrix {

class Histogram;
class Menu;

/// The histogram's view: x is the pixel value, y the normalised count.
struct HistogramView : ViewProjection {
    /// x from 0 to 1 and y from 0 to 10.
    void fit() {
        viewLeft = 0;
        viewBottom = 0;
        zoomFactor = 0.1 * screenHeight;
        aspectRatio = screenHeight > 0 ? 10 * screenWidth / screenHeight : 1;
        if (zoomFactor <= 0) zoomFactor = 1;
    }
};

enum HistogramInteractionEnum { eHistogramInteractionPan, eHistogramInteractionZoom, eHistogramInteractionNone };

/// The bar colours of each display mode (RGB: red, green, blue).
struct HistogramColors {
    static constexpr float red[3] = {0.71151954f, 0.16453342f, 0.16453342f};
    static constexpr float green[3] = {0.f, 0.5469861f, 0.f};
    static constexpr float blue[3] = {0.28848046f, 0.28848046f, 0.83546656f};
    static constexpr float grey[3] = {0.398979f, 0.398979f, 0.398979f};
    static constexpr float pureRed[3] = {0.851643f, 0.196936f, 0.196936f};
    static constexpr float pureGreen[3] = {0.f, 0.654707f, 0.f};
    static constexpr float pureBlue[3] = {0.345293f, 0.345293f, 1.f};
};

/// The bin of value `x` in `binCount` bins from rangeMin to rangeMax; -1 outside or for an empty range.
int histogramBinOf(double x, double rangeMin, double rangeMax, unsigned binCount);

/// The scale that keeps `value × scale` within [1e-6, 1e6], putting it exactly on the bound it would cross.
double limitZoomScale(double value, double scale);

struct HistogramPrivate {
    explicit HistogramPrivate(Histogram* widget);

    Menu* contextMenu = nullptr;
    Menu* viewerTargetMenu = nullptr;
    QActionGroup* viewerTargetGroup = nullptr;
    /// The panes that the viewer target actions named at their making, in the order of their data from 2 on: a pane
    /// renamed since is still the one its action stood for.
    std::vector<QPointer<ViewerTab>> targetPanes;
    /// The pane of the viewer chosen by name, kept while it is away: a deletion that is undone brings it back.
    QPointer<ViewerTab> chosenPane;
    Menu* viewerInputMenu = nullptr;
    QActionGroup* viewerInputGroup = nullptr;
    QActionGroup* modeGroup = nullptr;
    Menu* modeMenu = nullptr;
    QAction* fullImageAction = nullptr;
    QActionGroup* smoothingGroup = nullptr;
    Menu* smoothingMenu = nullptr;

    Histogram* widget;
    int displayMode = 0;
    QPoint lastMousePos;
    HistogramView view;
    HistogramInteractionEnum interaction = eHistogramInteractionNone;
    bool zoomedOrPanned = false;
    QColor scaleLineColor{118, 215, 90, 255};
    QColor scaleTextColor{67, 123, 52, 255};
    QFont font;
    TextRenderer textRenderer;
    bool showPickerTexts = false;
    QString pickerXText;
    QString pickerValueTexts[3];
    int smoothingSize = 0;
    HistogramCPU histogramThread;

    std::vector<float> histograms[3];
    unsigned pixelCount = 0;
    double rangeMin = 0, rangeMax = 0;
    unsigned binCount = 0;
    unsigned mipmapLevel = 0;
    bool hasImage = false;
    /// A measure asked for since the panel last lost its image: one that was still on its way then measured what
    /// the panel no longer shows, and is dropped when it arrives.
    bool awaitingHistogram = false;
    QSize preferredSize{10000, 10000};
    bool showViewerPicker = false;
    double viewerPickerColor[4] = {0, 0, 0, 0};
    int requestCount = 0;

    /// The viewer the checked target names; null for "-", no target, or a viewer that is gone.
    ViewerTab* targetViewer() const;
    /// The pane that a viewer target action was made for; null for "-" and "Current Viewer" and once it is gone.
    ViewerTab* paneOf(const QAction* action) const;
    /// The image to measure and the part of it, in its pixel coordinates; null without one.
    ImagePtr getHistogramImage(RectI* rect) const;
    void updatePicker(double x);

    // Painting, in plot coordinates.
    void drawScale();
    void drawHistogramCPU();
    void drawPicker();
    void drawWarnings();
    void drawViewerPicker();
    void drawMissingImage();
};

/// The viewer that "Current Viewer" follows: the window's active viewer, else the one last selected in the node
/// graph, else the first one.
ViewerTab* histogramCurrentViewer(Gui* gui);

}  // namespace Ombrix
