#pragma once

#include <QOpenGLWidget>
#include <memory>
#include <vector>

#include "gui/panes/PanelWidget.h"

class QAction;

namespace Ombrix {

class ViewerGL;
struct HistogramPrivate;

/// A panel that draws the histogram of the image one viewer shows: of "Current Viewer" (the window's active
/// viewer) or of a viewer chosen by name, of its input A or B, over the whole image or the part the viewer shows.
/// One bin per pixel column over the visible value range, so every pan, zoom or resize measures again; the work is
/// done on the panel's own thread. Middle drag pans, Alt + middle drag zooms, the wheel zooms (Control horizontally,
/// Control + Shift vertically), the right button opens the menu. Main thread.
class Histogram : public QOpenGLWidget, public PanelWidget {
    Q_OBJECT

public:
    Histogram(Gui* gui, QOpenGLWidget* shareWidget = nullptr);
    ~Histogram() override;

    /// 0 while input A is followed, 1 for input B.
    int getViewerTextureInputDisplayed() const;
    /// Whether the panel follows the image of `viewer`: the one chosen by name, or the current viewer.
    bool followsViewer(const ViewerGL* viewer) const;
    /// The colour under the viewer's picker (r, g, b, a; missing values count as 0) is marked on the plot.
    void setViewerCursor(const std::vector<double>& rgba);
    void hideViewerCursor();
    /// Text at a point of the plot (x = pixel value, y = normalised count) at its size on screen.
    void renderText(double x, double y, const QString& text, const QColor& color, const QFont& font,
                    int flags = 0) const;
    QSize sizeHint() const override;

    // What the panel shows, for tests.
    /// The visible range: x from left to right, y from bottom to top.
    void getVisibleRange(double* left, double* bottom, double* right, double* top) const;
    /// Whether a measured histogram is drawn (else the missing-image mark).
    bool hasImage() const;
    int getDisplayMode() const;
    unsigned getBinCount() const;
    /// The bins of one channel of the last histogram (0 to 2 in RGB mode).
    std::vector<float> getHistogram(int channel) const;
    /// The picker's texts: "x=…" then the three value texts.
    QStringList getPickerTexts() const;
    /// How many histograms were asked of the worker so far.
    int getRequestCount() const;
    QMenu* getContextMenu() const;

public Q_SLOTS:
    void onCPUHistogramComputed();
    void computeHistogramAndRefresh(bool forceEvenIfNotVisible = false);
    void populateViewersChoices();
    void onDisplayModeChanged(QAction* action);
    void onFilterChanged(QAction* action);
    void onCurrentViewerChanged(QAction* action);
    /// From the window, for every viewer's image change: measures again when a new image arrives on the viewer and
    /// input the panel follows, ignores the followed viewer's other input, and shows the missing-image mark for
    /// every other change (an image gone, another viewer's image, no viewer followed).
    void onViewerImageChanged(ViewerGL* viewer, int texIndex, bool hasImageBackend);
    /// From the window when another viewer becomes its active one: a panel following "Current Viewer" measures that
    /// viewer's image.
    void onActiveViewerChanged();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    friend struct HistogramPrivate;
    std::unique_ptr<HistogramPrivate> _imp;
};

}  // namespace Ombrix
