#pragma once

// The private state of the viewer's image widget, shared by its source files.

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/base/geometry/RectD.h"
#include "engine/base/gl/Texture.h"
#include "engine/effect/KeySymbols.h"
#include "gui/viewer/TextRenderer.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerProjection.h"

class QGLShaderProgram;

namespace Ombrix {

class Menu;

/// The number of mipmap levels whose last image is kept.
constexpr int kViewerMipMapLevels = 20;

/// The region of interest the viewer makes for a format: its middle half on each axis.
inline RectD regionOfInterestMadeFor(const RectD& format) {
    return RectD(format.x1 + 0.25 * format.width(), format.y1 + 0.25 * format.height(),
                 format.x1 + 0.75 * format.width(), format.y1 + 0.75 * format.height());
}

/// A tile handed over for a texture and kept in main memory until the view reaches it.
struct PendingTile {
    /// Keeps `pixels` alive and unchanged.
    std::shared_ptr<const void> owner;
    const unsigned char* pixels = nullptr;
    std::size_t bytes = 0;
    TextureRect tileRect;
    RectI imagePart;
};

/// What the widget draws of one input, or of one partial update.
struct DisplayedTexture {
    std::shared_ptr<Texture> texture;
    TextureRect textureRect;
    /// The texels of `texture` that its last render gave the image, at its level. Of a tile that the image's edges
    /// cut only that part goes up: the texels past it keep older content, and are never drawn, whatever the view
    /// shows since without a render (a paused viewer's clip to the format turned off).
    RectI imageTexels;
    double gain = 1.;
    double gamma = 1.;
    double offset = 0.;
    unsigned mipMapLevel = 0;
    ImagePremultiplicationEnum premult = eImagePremultiplicationOpaque;
    int time = 0;
    RectD regionOfDefinition;
    /// Written on the main thread under clipToFormatMutex, which render threads take to read it.
    RectD format;
    double pixelAspectRatio = 1.;
    /// One slot a mipmap level; under lastRenderedImageMutex.
    std::vector<ImagePtr> lastRenderedImages = std::vector<ImagePtr>(kViewerMipMapLevels);
    std::size_t registeredMemory = 0;
    bool isPartial = false;
    /// Set on the main thread under lastRenderedImageMutex, since render threads read it (with `time`) under it to
    /// tell the frame on screen; read freely on the main thread.
    bool isVisible = false;
    /// Tiles of the last render that lie out of the view, uploaded once a draw can show or sample them: a frame shown
    /// at full size in a smaller view would otherwise spend most of its upload on texels out of sight.
    std::vector<PendingTile> pendingTiles;
};

enum PointerStateEnum {
    ePointerStateSelecting = 0,
    ePointerStatePanning,
    ePointerStateRoILeftEdge,
    ePointerStateRoIRightEdge,
    ePointerStateRoITopEdge,
    ePointerStateRoIBottomEdge,
    ePointerStateRoITopLeft,
    ePointerStateRoITopRight,
    ePointerStateRoIBottomRight,
    ePointerStateRoIBottomLeft,
    ePointerStateRoIMove,
    ePointerStateBuildingRoI,
    ePointerStatePickingPoint,
    ePointerStatePickingInput,
    ePointerStatePickingRectangle,
    ePointerStateWipeCenter,
    ePointerStateWipeMix,
    ePointerStateWipeRotate,
    ePointerStateZooming,
    ePointerStateIdle,
};

enum WipeHoverEnum { eWipeHoverNone = 0, eWipeHoverMixHandle, eWipeHoverRotateBar };

enum PickerStateEnum { ePickerStateInactive = 0, ePickerStatePoint, ePickerStateRectangle };

enum WipePolygonResultEnum { eWipePolygonResultEmpty = 0, eWipePolygonResultFull, eWipePolygonResultPartial };

struct ViewerGL::Implementation {
    explicit Implementation(ViewerGL* owner, ViewerTab* pane);
    ~Implementation();

    /// A valid texture index, else null after a log line.
    DisplayedTexture* input(int textureIndex);
    /// Shows or hides `input`'s image, under lastRenderedImageMutex.
    void setVisible(DisplayedTexture& input, bool visible);
    const DisplayedTexture* input(int textureIndex) const;
    bool glReady() const { return glInitialized; }

    // Drawing (ViewerGLDraw.cpp). Context current.
    void drawRenderingVAO(unsigned mipMapLevel, int textureIndex, DrawPolygonModeEnum mode, bool background);
    /// Where an input is drawn, in canonical coordinates: `texture` the texture's own rectangle, `region` what the
    /// quads cover (the region of definition, clipped as drawn), `image` the part of it that the texels show. False
    /// when nothing is drawn.
    bool drawnRectangles(const DisplayedTexture& input, unsigned mipMapLevel, RectD* texture, RectD* region,
                         RectD* image) const;
    WipePolygonResultEnum getWipePolygon(const RectD& rect, bool sideB, QPolygonF* polygon) const;
    static void getPolygonTextureCoordinates(const QPolygonF& polygon, const RectD& textureRect,
                                             QPolygonF& texCoords);
    void bindTextureAndActivateShader(int textureIndex, bool useShader);
    void activateShaderRGB(int textureIndex);
    void unbindTextureAndReleaseShader(bool useShader);
    /// Binds on unit 0 the sampler of the one filter that `texture`'s own parameters select at the shown zoom, if
    /// there is one for it; unbindTextureAndReleaseShader unbinds it.
    void bindSamplerOf(const Texture& texture, unsigned mipMapLevel);
    /// Copies `input`'s texture onto the whole view when each screen pixel shows one of its texels, the pixel
    /// centres lying inside `inside` and clear of the texels' edges: then the copy shows the texel that sampling the
    /// quad at the nearest texel shows, for less work by the driver. `textureRect` is the texture's canonical
    /// rectangle. False, having drawn nothing, where the quad must be drawn.
    bool copyToScreen(const DisplayedTexture& input, const RectD& textureRect, const RectD& inside);
    void drawCheckerboardTexture(const RectD& rect);
    void drawCheckerboardTexture(const QPolygonF& polygon);
    void initializeCheckerboardTexture(bool createName);
    void drawArcOfCircle(const QPointF& centre, double radiusX, double radiusY, double startAngle, double endAngle);
    void drawSelectionRectangle();
    void drawTile(const DisplayedTexture& tile);
    bool isNearbyWipeCenter(const QPointF& pos, double pixelWidth, double pixelHeight) const;
    bool isNearbyWipeRotateBar(const QPointF& pos, double pixelWidth, double pixelHeight) const;
    bool isNearbyWipeMixHandle(const QPointF& pos, double pixelWidth, double pixelHeight) const;
    void refreshSelectionRectangle(const QPointF& pos);
    /// The viewer node's and the zoom's mipmap level.
    unsigned currentMipMapLevel() const;

    // Uploads (ViewerGL.cpp). Context current.
    /// Uploads a tile of `pixels` into `target`, sized to `targetRect`: only the part `imagePart` of a whole tile
    /// with its ring of texels, unless `wholeTile`.
    void uploadTile(Texture& target, const TextureRect& targetRect, const unsigned char* pixels, std::size_t bytes,
                    const TextureRect& tileRect, const RectI& imagePart, bool wholeTile);
    /// Whether a draw with the view as it is can show `tileRect`'s texels or sample them at the view's edges.
    bool isTileInView(const TextureRect& tileRect) const;
    /// Uploads the kept tiles that a draw of the view as it is reads: those in view, or all of an input whose
    /// image's edge texels are stretched into the view.
    void uploadTilesInView();
    void initShaderGLSL();

    ViewerGL* owner;
    std::vector<unsigned> uploadBufferIds;
    unsigned quadVertexBufferId = 0;
    unsigned quadTexCoordBufferId = 0;
    unsigned quadIndexBufferId = 0;
    std::array<DisplayedTexture, 2> inputTextures;
    std::vector<DisplayedTexture> tileTextures;
    std::unique_ptr<QGLShaderProgram> rgbShader;
    bool shadersLoaded = false;
    bool glInitialized = false;
    /// Samplers with both filters linear, and both nearest, wrapping to the edge; 0 without sampler objects. A
    /// texture drawn through the one that its own filters select at the zoom shown gives the same pixels, without
    /// the driver working out for every pixel which of its two filters applies.
    unsigned linearSamplerId = 0;
    unsigned nearestSamplerId = 0;
    /// The context maps buffers with their contents given up (glMapBufferRange).
    bool invalidateOnMap = false;
    /// Tiles go to their textures through the pixel-unpack buffers. A software renderer keeps those buffers in
    /// main memory, where one is only another copy of every tile: it takes the tiles from the display buffers.
    bool uploadThroughBuffers = true;
    /// The program that copies an 8-bit input texture to the screen, one texel a pixel; null or unlinked when the
    /// context has no programs. A software renderer copies through it row by row, where it draws a frame-buffer
    /// blit through a general program of its own, pixel by pixel.
    std::unique_ptr<QGLShaderProgram> copyShader;
    /// Input textures copied to the screen in place of drawing their quad.
    int screenCopies = 0;
    /// Frames painted so far.
    int paints = 0;
    /// Frames read back from the frame buffer, for paints into an image.
    int readBacks = 0;
    /// Why the widget cannot draw (no OpenGL); shown in place of the image.
    QString glFailure;
    std::array<InfoViewerWidget*, 2> infoViewers{{nullptr, nullptr}};
    /// The region, in pixels, that each info bar is to show; a frozen window shows it once it thaws.
    std::array<RectI, 2> infoBarRegions{};
    ViewerTab* viewerPane;
    QPoint lastPanPosition;
    /// Where the context menu was opened, in widget pixels: the entries that act at a point act there, not where
    /// the pointer stands over the menu when an entry is picked.
    QPoint contextMenuPosition;
    int displayLut = 0;
    PointerStateEnum pointerState = ePointerStateIdle;
    WipeHoverEnum wipeHover = eWipeHoverNone;
    QColor lightTextColour{200, 200, 200, 255};
    QColor formatLineColour{125, 125, 125, 255};
    QColor darkTextColour{100, 100, 100, 255};
    QFont textFont;
    bool overlayEnabled = true;
    QColor clearColour{0, 0, 0, 255};
    Menu* contextMenu = nullptr;
    QStringList persistentMessages;
    int persistentMessageType = 0;
    bool persistentMessageVisible = false;
    /// Glyph cache of the widget's texts.
    TextRenderer textRenderer;
    QPoint lastPointerPosition;
    QPointF selectionAnchor;
    bool movedSincePress = false;
    std::array<QString, 2> bottomLeftTexts, topRightTexts, formatTexts;
    PickerStateEnum pickerState = ePickerStateInactive;
    QPointF lastPickerPosition;
    QRectF pickerRectangle;
    QPointF shadowOffset;

    mutable std::mutex userRoIMutex;
    bool userRoIEnabled = false;
    RectD userRoI;
    /// The region is still the one made from input A's format, not one the user drew, dragged or loaded: it moves
    /// with that format, so that a plate read after start-up does not leave it on the start-up format.
    bool userRoIIsDefault = true;
    /// The region came from a project file, which does not say whether the user set it: it is taken for the one made
    /// from input A's format when it is that region, now or at a later format, until the user sets one.
    bool userRoIRestored = false;
    bool buildNewUserRoIOnPress = false;
    RectD userRoIBeingBuilt;

    mutable std::mutex projectionMutex;
    ViewerProjection projection;
    bool zoomedOrPannedSinceLastFit = false;
    /// A view set by setProjection() that no frame has shown yet: a resize keeps its bottom-left corner, as while a
    /// project loads, since the panes around a view that a project stored still take their places once it has loaded.
    bool viewUnseen = false;

    /// Guards clipToFormat and the inputs' format, which render threads read to choose the tiles.
    mutable std::mutex clipToFormatMutex;
    bool clipToFormat = true;

    mutable std::mutex wipeMutex;
    double wipeMixAmount = 1.;
    double wipeAngle = M_PI_2;
    QPointF wipeCenter;
    /// The wipe is still where the viewer put it, not where the user or a script did: it stays centred on input A's
    /// format as that changes, so that a plate read after start-up does not find the wipe on the start-up format.
    bool wipeIsDefault = true;

    QRectF selectionRectangle;
    unsigned checkerboardTextureId = 0;
    int checkerboardTileSize = 0;
    unsigned savedTextureBinding = 0;
    int drawTextureBinding = 0;
    mutable std::mutex lastRenderedImageMutex;
    QSize preferredSize{10000, 10000};
    PenType penTypeAtPress = ePenTypeLeftButton;
    /// A tablet press came, whose mouse press, made of it by the toolkit, follows: the pen keeps its kind.
    bool tabletPressPending = false;
    double penPressureAtPress = 1.;
    double penPressureAtRelease = 1.;
    int wheelFrameAccumulator = 0;
    bool renderOnPenUp = false;
    int nextUploadBuffer = 0;
};

class Gui;

/// Takes the picked colour of input `textureIndex` of `viewer` off the histograms of `gui` that follow that input of
/// that viewer.
void hideHistogramsPicker(Gui* gui, const ViewerGL* viewer, int textureIndex);

/// Marks the colour of input `textureIndex` of `viewer` as unknown on its info bar `info` (which may be null) and takes
/// it off the histograms of `gui` that follow that input of that viewer, and for input A off the node overlays: the
/// image it was read from is no longer shown.
void forgetPickedColour(Gui* gui, const ViewerGL* viewer, InfoViewerWidget* info, int textureIndex);

}  // namespace Ombrix
