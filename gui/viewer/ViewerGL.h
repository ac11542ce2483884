#pragma once

#include <QGLWidget>
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QStringList>
#include <climits>
#include <memory>
#include <string>

#include "engine/base/gl/Texture.h"
#include "engine/viewer/OpenGLViewerI.h"
#include "gui/GuiFwd.h"

class QFontMetrics;
class QInputEvent;
class QPolygonF;

namespace Ombrix {

struct PickedColour;

class InfoViewerWidget;

/// The OpenGL image area of a viewer pane. To the engine it is the widget of one viewer node (`OpenGLViewerI`):
/// render threads ask it which part of the image is visible, and the main thread hands it the rendered tiles to
/// upload and then the description of the finished image. It keeps input A (texture index 0) and input B (index 1)
/// as textures, draws them with gain, gamma, colour space, checkerboard and the A/B wipe or stack, and turns pointer
/// events into pan, zoom, wipe, region-of-interest and picker drags or hands them to the node overlays.
///
/// The widget is a native window with a context of its own: a frame is drawn into that window and swapped there
/// alone, without the toolkit composing the rest of the main window around it. Its GL objects live with the
/// context, which stays when the pane moves to another tab or window and its native window is made anew.
///
/// Main thread, except the queries that `OpenGLViewerI` marks "any thread": those read copies under the widget's
/// own locks. Before `initializeGL` (a pane never shown) there are no textures: uploads are ignored and coverage
/// tests fail, which asks for a render once the widget shows.
class ViewerGL : public QGLWidget, public OpenGLViewerI {
    Q_OBJECT

public:
    struct Implementation;

    /// How much of an input quad a draw covers.
    enum DrawPolygonModeEnum { eDrawPolygonModeFull = 0, eDrawPolygonModeWipeSideA = 1, eDrawPolygonModeWipeSideB = 2 };

    /// The pane is also the parent. With `shareWidget` the two contexts share their GL objects.
    explicit ViewerGL(ViewerTab* pane, const QGLWidget* shareWidget = nullptr);
    ~ViewerGL() override;

    /// The compatibility-profile default format and the shared contexts that the application's other OpenGL
    /// widgets need. Call it before the QApplication exists.
    static void setDefaultSurfaceFormat();
    /// The format of the viewer's and the time line's windows: double-buffered colour alone.
    static QGLFormat displayFormat();

    /// Format, internal format and pixel type of the textures that show images of 8-bit or float display buffers.
    static void getDisplayTextureParameters(Texture::DataTypeEnum type, int* format, int* internalFormat,
                                            int* pixelType);

    QSize sizeHint() const override;
    /// Draws a frame and reads it back, then shows it.
    QImage grabFramebuffer();

    // ---- OverlaySupport ---------------------------------------------------------------------------------------

    void swapOpenGLBuffers() override;
    void redraw() override;
    /// The widget size kept by the projection. Any thread.
    void getViewportSize(double& width, double& height) const override;
    /// Canonical size of one screen pixel. Any thread.
    void getPixelScale(double& xScale, double& yScale) const override;
    /// Always 1.
    double getScreenPixelRatio() const override;
    void getBackgroundColour(double& r, double& g, double& b) const override;
    void saveOpenGLContext() override;
    void restoreOpenGLContext() override;
    /// The larger of the zoom's mipmap level and the viewer's proxy level; 0 without a viewer node. Any thread.
    unsigned int getCurrentRenderScale() const override;
    /// The canonical rectangle that the widget shows.
    RectD getViewportRect() const override;
    void getCursorPosition(double& x, double& y) const override;
    ViewerInstance* getInternalViewerNode() const override;
    void toWidgetCoordinates(double* x, double* y) const override;
    void toCanonicalCoordinates(double* x, double* y) const override;
    /// Colour components are clamped to [0, 1]; the text is UTF-8.
    bool renderText(double x, double y, const std::string& text, double r, double g, double b,
                    int flags = 0) override;
    int getWidgetFontHeight() const override;
    int getStringWidthForCurrentFont(const std::string& text) const override;

    // ---- OpenGLViewerI ----------------------------------------------------------------------------------------

    bool isViewerUIVisible() const override;
    double getZoomFactor() const override;
    /// Fits input A's format with a 2 % margin on the constraining side, centred on the other.
    void fitImageToFormat() override;
    bool isClippingImageToFormat() const override;
    RectI getImageRectangleDisplayed(const RectI& imageRect, double par, unsigned mipMapLevel) override;
    RectI getImageRectangleDisplayedRoundedToTileSize(int textureIndex, const RectD& rod, double par,
                                                      unsigned mipMapLevel, std::vector<RectI>* tiles,
                                                      std::vector<RectI>* tilesRounded, int* tileSize,
                                                      RectI* roiNotRounded) override;
    RectI getExactImageRectangleDisplayed(int textureIndex, const RectD& rod, double par,
                                          unsigned mipMapLevel) override;
    /// The preference `texturesBitDepth`: byte or float textures. Any thread.
    ImageBitDepthEnum getBitDepth() const override;
    bool isUserRegionOfInterestEnabled() const override;
    RectD getUserRegionOfInterest() const override;
    void clearPartialUpdateTextures() override;
    void transferBufferFromRAMtoGPU(const unsigned char* buffer, std::size_t bytes, const RectI& roiRounded,
                                    const RectI& roiNotRounded, const TextureRect& tileRect, int textureIndex,
                                    bool isPartialRect, bool isFirstTile,
                                    std::shared_ptr<Texture>* texture) override;
    void transferTileFromRAMtoGPU(const unsigned char* buffer, std::size_t bytes, const RectI& roiRounded,
                                  const RectI& roiNotRounded, const TextureRect& tileRect, const RectI& imagePart,
                                  int textureIndex, bool isPartialRect, bool isFirstTile,
                                  std::shared_ptr<Texture>* texture,
                                  const std::shared_ptr<const void>& pixelsOwner) override;
    void endTransferBufferFromRAMToGPU(int textureIndex, const std::shared_ptr<Texture>& texture,
                                       const ImagePtr& image, int time, const RectD& rod, double par,
                                       ImageBitDepthEnum depth, unsigned mipMapLevel,
                                       ImagePremultiplicationEnum premult, double gain, double gamma, double offset,
                                       int lut, bool recenterViewer, const ViewerPoint& viewportCenter,
                                       bool isPartialRect) override;
    /// Stops drawing an input; with `resetInfoBar` its info bar shows no data window.
    void disconnectInputTexture(int textureIndex, bool resetInfoBar) override;
    void updateColorPicker(int textureIndex, int x, int y) override;
    /// Hands `colour` to the overlays of the nodes whose settings panels are open.
    void setParametricParamsPickerColor(const PickedColour& colour, bool setColor, bool hasColor);
    bool getTextureColorAt(int x, int y, double* r, double* g, double* b, double* a) override;
    void makeOpenGLcontextCurrent() override;
    void removeGUI() override;
    ViewIdx getCurrentView() const override;
    /// Input A's frame while it shows an image, else the pane's time line frame.
    int getCurrentlyDisplayedTime() const override;
    void getViewerFrameRange(int* first, int* last) const override;
    ViewerCompositingOperatorEnum getCompositingOperator() const override;
    void setCompositingOperator(ViewerCompositingOperatorEnum op) override;
    TimeLinePtr getTimeline() const override;
    void clearLastRenderedImage() override;
    void redrawNow() override;

    // ---- The pane's side ----------------------------------------------------------------------------------------

    ViewerTab* getViewerTab() const;
    ViewerInstance* getInternalNode() const;
    /// The last image rendered for input `textureIndex` (0 or 1), at `mipMapLevel` or the level closest to it; null
    /// when there is none.
    ImagePtr getLastRenderedImageByMipMapLevel(int textureIndex, unsigned mipMapLevel) const;
    /// The mipmap level of the image that input `textureIndex` (0 or 1) shows. A paused viewer, or one whose render
    /// for a new zoom has not come yet, shows an image of another level than the zoom's.
    unsigned getDisplayedMipMapLevel(int textureIndex) const;
    /// Sets gain (a factor) or gamma of both inputs; the caller repaints.
    void setGain(double gain);
    void setGamma(double gamma);
    /// 0 sRGB, 2 Rec.709, anything else linear; the caller repaints.
    void setLut(int lut);
    bool displayingImage() const;
    /// Whether input `textureIndex` (0 or 1) has an image to draw.
    bool isInputVisible(int textureIndex) const;
    RectD getRoD(int textureIndex) const;
    RectD getCanonicalFormat(int textureIndex) const;
    double getPAR(int textureIndex) const;
    void setInfoViewer(InfoViewerWidget* info, int textureIndex);
    /// Gives the info bars the regions that they were not given while the window was frozen.
    void refreshInfoBarRegions();
    void setClipToFormat(bool clip);
    /// Both inputs stop showing their image; repaints.
    void clearViewer();
    /// The input's region of definition and its project format, after the viewer node's format changed.
    void disconnectViewer();
    bool isWipeHandleVisible() const;
    void setZoomOrPannedSinceLastFit(bool enabled);
    bool getZoomOrPannedSinceLastFit() const;
    /// Any thread.
    void getProjection(double* left, double* bottom, double* zoomFactor, double* zoomAspectRatio) const;
    /// Emits zoomChanged.
    void setProjection(double left, double bottom, double zoomFactor, double zoomAspectRatio);
    /// Widget pixels (origin top left, y down) to canonical coordinates (origin bottom left, y up), and back.
    QPointF toZoomCoordinates(const QPointF& position) const;
    QPointF toWidgetCoordinates(const QPointF& position) const;
    void getTopLeftAndBottomRightInZoomCoords(QPointF* topLeft, QPointF* bottomRight) const;
    /// Renders when the textures do not cover the view at the right scale; otherwise the caller's repaint suffices.
    void checkIfViewPortRoIValidOrRender();
    bool checkIfViewPortRoIValidOrRenderForInput(int textureIndex);
    void setUserRoI(const RectD& rect);
    /// The region a project file kept: it stays the one made from input A's format, and follows that format, when it
    /// is that region.
    void restoreUserRoI(const RectD& rect);
    void setUserRoIEnabled(bool enabled);
    void setBuildNewUserRoI(bool build);
    void turnOnOverlay();
    void turnOffOverlay();
    bool isOverlayEnabled() const;
    void getSelectionRectangle(double& left, double& right, double& bottom, double& top) const;
    /// The wipe, in canonical coordinates and radians. Any thread.
    void getWipe(QPointF* center, double* mixAmount, double* angle) const;
    void setWipe(const QPointF& center, double mixAmount, double angle);
    /// The motion state machine; false when the pane has no main window or no viewer node.
    bool penMotionInternal(int x, int y, double pressure, double timestamp, QInputEvent* event);
    /// Seconds of the wall clock, the time stamp of overlay events.
    static double currentTimeForEvent(QInputEvent* event);
    /// True when `extension` is a whole word of GL_EXTENSIONS. Needs the context current.
    bool isExtensionSupported(const char* extension);
    /// True when the GL_RENDERER text `renderer` names a renderer that draws on the processor.
    static bool isSoftwareRenderer(const char* renderer);
    void populateMenu();
    void updatePersistentMessage();
    void updatePersistentMessageToWidth(int width);
    /// Draws `text` at canonical (x, y) through the widget's text renderer.
    void renderText(double x, double y, const QString& text, const QColor& colour, const QFont& font, int flags = 0);
    QFont textFont() const;
    void setTextFont(const QFont& font);
    /// Looks up the colour under widget position (x, y) into the info bars; `pickInput` reads input images.
    bool pickColor(double x, double y, bool pickInput);
    /// The point pick of this viewer alone.
    bool pickColorInternal(double x, double y, bool pickInput);
    void updateInfoWidgetColorPicker(const QPointF& canonical, const QPoint& widgetPos);
    /// The mean colour over the picked rectangle, into the info bars and the colour pickers: on every viewer of the
    /// window when the viewers are synchronised (they share the view, so the rectangle covers the same pixels), else
    /// on this one.
    void updateRectangleColorPicker();
    /// The rectangle pick of this viewer alone.
    void updateRectangleColorPickerInternal();
    /// Emits selectionCleared().
    void clearSelection();
    Implementation& state() const { return *_imp; }

Q_SIGNALS:
    void zoomChanged(int v);
    void imageChanged(int texIndex, bool hasImageBackEnd);
    void selectionRectangleChanged(bool onRelease);
    void selectionCleared();
    /// A frame was drawn and swapped onto the screen.
    void frameSwapped();

public Q_SLOTS:
    /// Zooms to `v` percent about the widget's centre, and repaints.
    void zoomSlot(int v);
    void zoomSlot(double v);
    void setRegionOfDefinition(const RectD& rod, double par, int textureIndex);
    void setFormat(const std::string& formatName, const RectD& format, double par, int textureIndex);
    void updateColorPicker(int textureIndex, int x) { updateColorPicker(textureIndex, x, INT_MAX); }
    void updateColorPicker(int textureIndex) { updateColorPicker(textureIndex, INT_MAX, INT_MAX); }
    void clearColorBuffer(double r = 0., double g = 0., double b = 0., double a = 1.);
    void toggleOverlays();
    void toggleWipe();
    void centerWipe();
    void onCheckerboardSettingsChanged();
    void resetWipeControls();
    void clearLastRenderedTexture();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void tabletEvent(QTabletEvent* e) override;
    /// A window that blocks this one, opened in the middle of a drag, takes the drag's release, as does anything that
    /// hides the viewer: the drag ends there.
    bool event(QEvent* e) override;
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    /// Paints, swaps, then tells frameSwapped.
    void glDraw() override;
    /// A grab of the widget or of a window around it paints the frame read back into the grabbed image.
    void paintEvent(QPaintEvent* e) override;

private:
    /// Stops drawing the inputs that are shown and forgets the colours read from them.
    void hideInputs();
    /// The bar of input `textureIndex`, its histograms and for input A the overlays lose the colour read from its
    /// image, which is no longer shown.
    void forgetShownColour(int textureIndex);

    /// What a release does: ends the drag under way, the viewer's own or the overlays', at `widgetPos`.
    void endPointerDrag(const QPointF& widgetPos, double timestamp);
    /// True from a press in the viewer to its release: a drag of the view, of a handle, or the overlays' own.
    bool isPointerDragging() const;
    /// Ends a drag whose release never came, where the pointer was last seen.
    void endLostPointerDrag();
    /// Clears this viewer from the effects whose last overlay call it made.
    void forgetOverlayViewport();
    void drawOverlay(unsigned int mipMapLevel);
    /// The canonical x at which a label `text` starts, for the right edge `corner` it is written beside: the corner,
    /// or less where the label would run past the widget's right edge.
    double formatLabelX(double corner, const QString& text) const;
    /// The canonical y at which a label one line high stands on the top edge `corner`: the edge, or less where the
    /// label would run past the widget's top.
    double labelBelowTopY(double corner) const;
    void drawUserRoI();
    void drawWipeControl();
    void drawPickerRectangle();
    void drawPickerPixel();
    void drawPersistentMessage();
    /// Puts the wipe's centre at the canonical point under `widgetPos`.
    void centerWipeAt(const QPoint& widgetPos);

    std::unique_ptr<Implementation> _imp;
};

/// The lines of a viewer's message banner for `message`: at most `width` pixels of `metrics` each, broken after
/// spaces, tabs, newlines, '-', '.' and '/'; a word wider than a line is cut to fit.
QStringList wrapPersistentMessage(const QString& message, const QFontMetrics& metrics, int width);

}  // namespace Ombrix
