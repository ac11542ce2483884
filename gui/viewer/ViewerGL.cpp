// OpenGL first: Qt's widget header brings the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerPicking.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGLShaderProgram>
#include <QSurfaceFormat>
#include <QTabWidget>
#include <cmath>
#include <cstring>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/geometry/Format.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/node/Node.h"
#include "engine/image/Image.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "engine/viewer/ViewerSettings.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/panes/TabWidget.h"
#include "gui/overlays/InfoViewerWidget.h"
#include "gui/overlays/InteractGLState.h"
#include "gui/viewer/ViewerGLPrivate.h"
#include "gui/viewer/ViewerLog.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/widgets/Menu.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

void makeTexture(std::shared_ptr<Texture>* texture, Texture::DataTypeEnum type) {
    int format, internalFormat, pixelType;
    ViewerGL::getDisplayTextureParameters(type, &format, &internalFormat, &pixelType);
    *texture = std::make_shared<Texture>(GL_TEXTURE_2D, GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE, type, format,
                                         internalFormat, pixelType);
}

}  // namespace

void ViewerGL::getDisplayTextureParameters(Texture::DataTypeEnum type, int* format, int* internalFormat,
                                           int* pixelType) {
    if (type == Texture::eDataTypeByte) {
        Texture::getRecommendedTexParametersForRGBAByteTexture(format, internalFormat, pixelType);
        // Eight bits a channel all the same, but unsized: a driver may then keep the texels in the order of the
        // display buffers, where a sized format lets Mesa keep them as red, green, blue, alpha and swap the red
        // and blue bytes of every pixel of every upload.
        *internalFormat = GL_RGBA;
    } else {
        Texture::getRecommendedTexParametersForRGBAFloatTexture(format, internalFormat, pixelType);
    }
}

// ---- Implementation -------------------------------------------------------------------------------------------

ViewerGL::Implementation::Implementation(ViewerGL* o, ViewerTab* pane) : owner(o), viewerPane(pane) {
    textFont = QApplication::font();
}

ViewerGL::Implementation::~Implementation() = default;

DisplayedTexture* ViewerGL::Implementation::input(int textureIndex) {
    if (textureIndex < 0 || textureIndex > 1) {
        viewerLog(QStringLiteral("texture index %1 is neither input A nor input B").arg(textureIndex));
        return nullptr;
    }
    return &inputTextures[textureIndex];
}

const DisplayedTexture* ViewerGL::Implementation::input(int textureIndex) const {
    return const_cast<Implementation*>(this)->input(textureIndex);
}

void ViewerGL::Implementation::setVisible(DisplayedTexture& input, bool visible) {
    const std::lock_guard<std::mutex> lock(lastRenderedImageMutex);
    input.isVisible = visible;
}

unsigned ViewerGL::Implementation::currentMipMapLevel() const {
    double zoom;
    {
        const std::lock_guard<std::mutex> lock(projectionMutex);
        zoom = projection.zoomFactor;
    }
    ViewerInstance* node = viewerPane ? viewerPane->getInternalNode() : nullptr;
    if (!node) return 0;
    return std::max(mipMapLevelFromZoomFactor(zoom), node->getMipMapLevel());
}

// ---- Construction and OpenGL set-up ----------------------------------------------------------------------------

void ViewerGL::setDefaultSurfaceFormat() {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The viewer and its time line are native windows; the widgets beside them need not be.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
}

QGLFormat ViewerGL::displayFormat() {
    // Nothing is drawn with a depth or a stencil test.
    QGLFormat format = QGLFormat::defaultFormat();
    format.setDepth(false);
    format.setStencil(false);
    return format;
}

ViewerGL::ViewerGL(ViewerTab* pane, const QGLWidget* shareWidget)
    : QGLWidget(displayFormat(), pane, shareWidget), _imp(std::make_unique<Implementation>(this, pane)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(true);
    _imp->contextMenu = new Menu(this);
    populateMenu();
    if (appPTR) connect(appPTR, &AppManager::checkerboardSettingsChanged, this, &ViewerGL::onCheckerboardSettingsChanged);
}

ViewerGL::~ViewerGL() {
    forgetOverlayViewport();
    // A widget never shown has no context and nothing to release; once the application or its OpenGL is gone
    // (a widget that outlives them) the context cannot be made current, and its objects go with it.
    if (_imp->glInitialized && context()) makeCurrent();
    const bool current = _imp->glInitialized && context() && QGLContext::currentContext() == context() &&
                         appPTR && appPTR->isOpenGLLoaded();
    if (current) {
        _imp->rgbShader.reset();
        _imp->copyShader.reset();
        for (DisplayedTexture& input : _imp->inputTextures) input.texture.reset();
        _imp->tileTextures.clear();
        if (!_imp->uploadBufferIds.empty()) {
            glDeleteBuffers(static_cast<GLsizei>(_imp->uploadBufferIds.size()), _imp->uploadBufferIds.data());
        }
        const GLuint quads[3] = {_imp->quadVertexBufferId, _imp->quadTexCoordBufferId, _imp->quadIndexBufferId};
        glDeleteBuffers(3, quads);
        glDeleteTextures(1, &_imp->checkerboardTextureId);
        if (_imp->linearSamplerId != 0) {
            const GLuint samplers[2] = {_imp->linearSamplerId, _imp->nearestSamplerId};
            glDeleteSamplers(2, samplers);
        }
        _imp->textRenderer.clear();
        doneCurrent();
    } else {
        for (DisplayedTexture& input : _imp->inputTextures) {
            if (input.texture) input.texture->forgetGLObject();
        }
        for (DisplayedTexture& tile : _imp->tileTextures) {
            if (tile.texture) tile.texture->forgetGLObject();
        }
        _imp->tileTextures.clear();
    }
    for (DisplayedTexture& input : _imp->inputTextures) input.pendingTiles.clear();
    clearLastRenderedImage();
}

void ViewerGL::forgetOverlayViewport() {
    // Effects keep the viewport of their last overlay call, and a tracker still reaches for it when it goes: none may
    // keep this one once it is gone.
    if (!appPTR) return;
    const OverlaySupport* const self = this;
    for (const AppInstancePtr& app : appPTR->getAppInstances()) {
        const ProjectPtr project = app ? app->getProject() : nullptr;
        if (!project) continue;
        NodesList nodes;
        project->getNodes_recursive(nodes, false);
        for (const NodePtr& node : nodes) {
            const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
            if (effect && effect->getCurrentViewportForOverlays() == self) {
                effect->setCurrentViewportForOverlays_public(nullptr);
            }
        }
    }
}

QSize ViewerGL::sizeHint() const {
    return _imp->preferredSize;
}

void ViewerGL::initializeGL() {
    if (appPTR) appPTR->initializeOpenGLFunctionsOnce(false);
    if (!context() || !context()->isValid() || (appPTR && !appPTR->isOpenGLLoaded())) {
        // No OpenGL: the widget stays inert and says why.
        _imp->glFailure = QCoreApplication::translate("ViewerGL", "OpenGL was not loaded");
        viewerLog(_imp->glFailure);
        return;
    }
    makeTexture(&_imp->inputTextures[0].texture, Texture::eDataTypeByte);
    makeTexture(&_imp->inputTextures[1].texture, Texture::eDataTypeByte);
    GLuint buffers[3];
    glGenBuffers(3, buffers);
    _imp->quadVertexBufferId = buffers[0];
    _imp->quadTexCoordBufferId = buffers[1];
    _imp->quadIndexBufferId = buffers[2];
    glBindBuffer(GL_ARRAY_BUFFER, _imp->quadTexCoordBufferId);
    glBufferData(GL_ARRAY_BUFFER, 128, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, _imp->quadVertexBufferId);
    glBufferData(GL_ARRAY_BUFFER, 128, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    static const unsigned char indices[28] = {0, 4, 1, 5, 2, 6, 3, 7,  7,  4, 4,  8, 5,  9,
                                              6, 10, 7, 11, 11, 8, 8, 12, 9, 13, 10, 14, 11, 15};
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _imp->quadIndexBufferId);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    _imp->initializeCheckerboardTexture(true);
    if (epoxy_gl_version() >= 33 || epoxy_has_gl_extension("GL_ARB_sampler_objects")) {
        GLuint samplers[2];
        glGenSamplers(2, samplers);
        _imp->linearSamplerId = samplers[0];
        _imp->nearestSamplerId = samplers[1];
        for (const GLuint sampler : samplers) {
            const GLint filter = sampler == samplers[0] ? GL_LINEAR : GL_NEAREST;
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }
    _imp->initShaderGLSL();
    _imp->invalidateOnMap = epoxy_gl_version() >= 30 || epoxy_has_gl_extension("GL_ARB_map_buffer_range");
    _imp->uploadThroughBuffers = !isSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    _imp->glInitialized = true;
}

bool ViewerGL::isSoftwareRenderer(const char* renderer) {
    if (!renderer) return false;
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
        if (std::strstr(renderer, name)) return true;
    }
    return false;
}

bool ViewerGL::isExtensionSupported(const char* extension) {
    if (!extension || !*extension || std::strchr(extension, ' ')) return false;
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!list) return false;
    const std::size_t length = std::strlen(extension);
    for (const char* at = std::strstr(list, extension); at; at = std::strstr(at + 1, extension)) {
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

// ---- Tile upload --------------------------------------------------------------------------------------------

void ViewerGL::transferBufferFromRAMtoGPU(const unsigned char* buffer, std::size_t bytes, const RectI& roiRounded,
                                          const RectI& roiNotRounded, const TextureRect& tileRect, int textureIndex,
                                          bool isPartialRect, bool isFirstTile, std::shared_ptr<Texture>* texture) {
    transferTileFromRAMtoGPU(buffer, bytes, roiRounded, roiNotRounded, tileRect, tileRect, textureIndex, isPartialRect,
                             isFirstTile, texture, nullptr);
}

void ViewerGL::transferTileFromRAMtoGPU(const unsigned char* buffer, std::size_t bytes, const RectI& roiRounded,
                                        const RectI& roiNotRounded, const TextureRect& tileRect,
                                        const RectI& imagePart, int textureIndex, bool isPartialRect,
                                        bool isFirstTile, std::shared_ptr<Texture>* texture,
                                        const std::shared_ptr<const void>& pixelsOwner) {
    DisplayedTexture* input = _imp->input(textureIndex);
    // Before initializeGL there is nothing to upload into: the first paint asks for a render.
    if (!input || !_imp->glInitialized) return;
    makeCurrent();
    const Texture::DataTypeEnum type =
        getBitDepth() == eImageBitDepthByte ? Texture::eDataTypeByte : Texture::eDataTypeFloat;

    std::shared_ptr<Texture> target;
    TextureRect targetRect;
    if (isPartialRect) {
        makeTexture(&target, type);
        targetRect = tileRect;
    } else {
        if (!input->texture || input->texture->getDataType() != type) {
            makeTexture(&input->texture, type);
            input->pendingTiles.clear();
        }
        target = input->texture;
        input->textureRect = TextureRect(roiNotRounded.x1, roiNotRounded.y1, roiNotRounded.x2, roiNotRounded.y2,
                                         tileRect.powerOfTwoScale, tileRect.pixelAspectRatio);
        targetRect = TextureRect(roiRounded.x1, roiRounded.y1, roiRounded.x2, roiRounded.y2, tileRect.powerOfTwoScale,
                                 tileRect.pixelAspectRatio);
        if (isFirstTile) {
            target->ensureTextureHasSize(targetRect, nullptr);
            input->imageTexels = RectI();
            // What an earlier render left to upload belongs to the image this one replaces.
            input->pendingTiles.clear();
        }
        RectI held;
        if (imagePart.isNull() || !tileRect.intersect(imagePart, &held)) held = tileRect;
        input->imageTexels.merge(held);
    }
    if (texture) *texture = target;

    // A tile out of the view waits in the display buffer that holds it, for as long as its owner keeps it so, until
    // a draw reaches it. One whose pixels last only for this call, or too few of them, goes at once.
    const std::size_t texel = type == Texture::eDataTypeByte ? 4 : 16;
    const std::size_t needed =
        std::size_t(std::max(0, tileRect.width())) * std::size_t(std::max(0, tileRect.height())) * texel;
    if (!isPartialRect && pixelsOwner && buffer && bytes >= needed && !_imp->isTileInView(tileRect)) {
        input->pendingTiles.push_back(PendingTile{pixelsOwner, buffer, bytes, tileRect, imagePart});
        return;
    }
    _imp->uploadTile(*target, targetRect, buffer, bytes, tileRect, imagePart, isPartialRect);
}

void ViewerGL::Implementation::uploadTile(Texture& target, const TextureRect& targetRect,
                                          const unsigned char* buffer, std::size_t bytes,
                                          const TextureRect& tileRect, const RectI& imagePart, bool wholeTile) {
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint savedUnpack = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &savedUnpack);

    // Of a whole tile, only the part that holds the image goes up, with the ring of texels around it that filtering
    // at the image's edges reads, taken in place along the tile's rows. The rest lies past the region of definition,
    // beyond anything drawn (an HD frame's top and right tiles are mostly such margin).
    const std::size_t texel = target.getDataType() == Texture::eDataTypeByte ? 4 : 16;
    RectI part = tileRect;
    std::size_t partOffset = 0;
    RectI inside;
    const RectI ring(imagePart.x1 - 1, imagePart.y1 - 1, imagePart.x2 + 1, imagePart.y2 + 1);
    const bool clipped = !wholeTile && !imagePart.isNull() && tileRect.intersect(ring, &inside) && inside != part;
    if (clipped) {
        partOffset = (std::size_t(inside.y1 - tileRect.y1) * std::size_t(tileRect.width()) +
                      std::size_t(inside.x1 - tileRect.x1)) *
                     texel;
        part = inside;
    }
    const auto uploadPart = [&](const unsigned char* pixels) {
        if (clipped) glPixelStorei(GL_UNPACK_ROW_LENGTH, tileRect.width());
        target.fillOrAllocateTexture(targetRect, part, true, pixels);
        if (clipped) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    };

    if (!uploadThroughBuffers) {
        // Straight from the display buffer, which must hold the whole tile: a buffer that is too short uploads
        // nothing, as a pixel-unpack buffer of that size would.
        const std::size_t needed =
            std::size_t(std::max(0, tileRect.width())) * std::size_t(std::max(0, tileRect.height())) * texel;
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        if (buffer && bytes >= needed) {
            uploadPart(buffer + partOffset);
        } else {
            target.ensureTextureHasSize(targetRect, nullptr);
        }
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(savedUnpack));
        return;
    }
    if (nextUploadBuffer >= static_cast<int>(uploadBufferIds.size())) {
        GLuint name = 0;
        glGenBuffers(1, &name);
        uploadBufferIds.push_back(name);
    }
    const GLuint pbo = uploadBufferIds[nextUploadBuffer];
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
    // The buffer's previous contents are given up, so that the copy never waits for the transfer that still reads
    // them. Where the driver can be told so when mapping, the storage stays: a software driver gives new storage
    // for every glBufferData, and the copy then fills fresh pages of memory, one fault each.
    GLint storage = 0;
    if (invalidateOnMap) glGetBufferParameteriv(GL_PIXEL_UNPACK_BUFFER, GL_BUFFER_SIZE, &storage);
    if (!invalidateOnMap || storage != static_cast<GLint>(bytes)) {
        glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_DRAW);
    }
    if (buffer) {
        void* mapped = invalidateOnMap ? glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes),
                                                          GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT)
                                       : glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
        if (mapped) {
            std::memcpy(mapped, buffer, bytes);
            glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
        }
    }
    // While the buffer is bound, the pointer is an offset into it.
    uploadPart(static_cast<const unsigned char*>(nullptr) + partOffset);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(savedUnpack));
    nextUploadBuffer = (nextUploadBuffer + 1) % 2;
}

bool ViewerGL::Implementation::isTileInView(const TextureRect& tileRect) const {
    ViewerProjection p;
    {
        const std::lock_guard<std::mutex> lock(projectionMutex);
        p = projection;
    }
    if (!p.hasArea()) return false;
    // The tile's texels and the one beyond each edge that a linear filter reads, against the whole view and a
    // pixel more.
    const double sx = tileRect.powerOfTwoScale * tileRect.pixelAspectRatio, sy = tileRect.powerOfTwoScale;
    const RectD tile((tileRect.x1 - 1) * sx, (tileRect.y1 - 1) * sy, (tileRect.x2 + 1) * sx, (tileRect.y2 + 1) * sy);
    const RectD view(p.left - p.pixelWidth(), p.bottom - p.pixelHeight(), p.left + p.visibleWidth() + p.pixelWidth(),
                     p.top() + p.pixelHeight());
    return tile.x1 < view.x2 && view.x1 < tile.x2 && tile.y1 < view.y2 && view.y1 < tile.y2;
}

void ViewerGL::Implementation::uploadTilesInView() {
    for (DisplayedTexture& input : inputTextures) {
        if (input.pendingTiles.empty() || !input.texture) continue;
        // Where the region drawn reaches past the texels of the image, the quads stretch the image's edge texels out
        // to it: once the view reaches past them too, the texels of any edge may be drawn.
        bool all = true;
        RectD T, R, D;
        if (drawnRectangles(input, input.mipMapLevel, &T, &R, &D)) {
            ViewerProjection p;
            {
                const std::lock_guard<std::mutex> lock(projectionMutex);
                p = projection;
            }
            const bool stretched = R.x1 < D.x1 || R.y1 < D.y1 || R.x2 > D.x2 || R.y2 > D.y2;
            const bool inside =
                D.x1 <= p.left && D.y1 <= p.bottom && D.x2 >= p.left + p.visibleWidth() && D.y2 >= p.top();
            all = stretched && !inside;
        }
        std::vector<PendingTile> waiting;
        for (PendingTile& tile : input.pendingTiles) {
            if (!all && !isTileInView(tile.tileRect)) {
                waiting.push_back(std::move(tile));
                continue;
            }
            uploadTile(*input.texture, input.texture->getTextureRect(), tile.pixels, tile.bytes, tile.tileRect,
                       tile.imagePart, false);
        }
        input.pendingTiles = std::move(waiting);
    }
}

void ViewerGL::endTransferBufferFromRAMToGPU(int textureIndex, const std::shared_ptr<Texture>& texture,
                                             const ImagePtr& image, int time, const RectD& rod, double par,
                                             ImageBitDepthEnum /*depth*/, unsigned mipMapLevel,
                                             ImagePremultiplicationEnum premult, double gain, double gamma,
                                             double offset, int lut, bool recenterViewer,
                                             const ViewerPoint& viewportCenter, bool isPartialRect) {
    DisplayedTexture* input = _imp->input(textureIndex);
    if (!input) return;
    if (mipMapLevel >= static_cast<unsigned>(kViewerMipMapLevels)) {
        viewerLog(QStringLiteral("mipmap level %1 is beyond the kept levels").arg(mipMapLevel));
        return;
    }
    if (recenterViewer) {
        {
            const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
            _imp->projection.centerOn(QPointF(viewportCenter.x, viewportCenter.y));
        }
        // Synchronised viewers follow a viewer that follows a track, as they follow a pan.
        if (_imp->viewerPane && _imp->viewerPane->isViewersSynchroEnabled()) {
            _imp->viewerPane->synchronizeOtherViewersProjection();
        }
    }
    if (isPartialRect) {
        if (!texture) return;
        DisplayedTexture tile;
        tile.texture = texture;
        tile.gain = gain;
        tile.gamma = gamma;
        tile.offset = offset;
        tile.mipMapLevel = mipMapLevel;
        tile.premult = premult;
        tile.time = time;
        tile.isPartial = true;
        tile.isVisible = true;
        _imp->tileTextures.push_back(std::move(tile));
        {
            const std::lock_guard<std::mutex> lock(_imp->lastRenderedImageMutex);
            _imp->inputTextures[0].time = _imp->inputTextures[1].time = time;
        }
        return;
    }
    ViewerInstance* node = getInternalNode();
    _imp->setVisible(*input, true);
    input->gain = gain;
    input->gamma = gamma;
    input->offset = offset;
    input->mipMapLevel = mipMapLevel;
    input->premult = premult;
    {
        const std::lock_guard<std::mutex> lock(_imp->lastRenderedImageMutex);
        input->time = time;
    }
    _imp->displayLut = lut;
    if (input->registeredMemory && node) node->unregisterPluginMemory(input->registeredMemory);
    input->registeredMemory = 0;
    bool hasImage;
    if (image) {
        if (_imp->viewerPane) _imp->viewerPane->setImageFormat(textureIndex, image->getComponents(), image->getBitDepth());
        {
            const std::lock_guard<std::mutex> lock(_imp->lastRenderedImageMutex);
            input->lastRenderedImages[mipMapLevel] = image;
        }
        input->registeredMemory = image->getSizeInBytes();
        if (node) node->registerPluginMemory(input->registeredMemory);
        hasImage = true;
    } else {
        const std::lock_guard<std::mutex> lock(_imp->lastRenderedImageMutex);
        hasImage = input->lastRenderedImages[mipMapLevel] != nullptr;
    }
    Q_EMIT imageChanged(textureIndex, hasImage);
    setRegionOfDefinition(rod, par, textureIndex);
    update();
}

void ViewerGL::setRegionOfDefinition(const RectD& rod, double par, int textureIndex) {
    DisplayedTexture* input = _imp->input(textureIndex);
    if (!input || !_imp->viewerPane || !_imp->viewerPane->getGui()) return;
    RectI pixels;
    rod.toPixelEnclosing(0u, par, &pixels);
    input->regionOfDefinition = rod;
    _imp->infoBarRegions[textureIndex] = pixels;
    InfoViewerWidget* info = _imp->infoViewers[textureIndex];
    if (info && !_imp->viewerPane->getGui()->isGUIFrozen()) info->setDataWindow(pixels);
    _imp->bottomLeftTexts[textureIndex] = QStringLiteral("%1,%2").arg(pixels.x1).arg(pixels.y1);
    _imp->topRightTexts[textureIndex] = QStringLiteral("%1,%2").arg(pixels.x2).arg(pixels.y2);
}

void ViewerGL::clearPartialUpdateTextures() {
    if (!_imp->tileTextures.empty() && _imp->glInitialized) makeCurrent();
    _imp->tileTextures.clear();
}

void ViewerGL::disconnectInputTexture(int textureIndex, bool resetInfoBar) {
    DisplayedTexture* input = _imp->input(textureIndex);
    if (!input || !input->isVisible) return;
    _imp->setVisible(*input, false);
    // The partial updates patch the image that was shown; drawn on, they would stand alone where it was.
    clearPartialUpdateTextures();
    // No image is shown for the input any more, so its bar names no image format and no colour of one.
    forgetShownColour(textureIndex);
    if (_imp->viewerPane) _imp->viewerPane->setImageFormat(textureIndex, ImagePlaneDesc::getNoneComponents(),
                                                           eImageBitDepthFloat);
    if (resetInfoBar) {
        _imp->infoBarRegions[textureIndex] = RectI();
        if (_imp->infoViewers[textureIndex]) _imp->infoViewers[textureIndex]->setDataWindow(RectI());
    }
    Q_EMIT imageChanged(textureIndex, false);
    update();
}

void ViewerGL::refreshInfoBarRegions() {
    for (int i = 0; i < 2; ++i) {
        if (InfoViewerWidget* info = _imp->infoViewers[i]) info->setDataWindow(_imp->infoBarRegions[i]);
    }
}

void ViewerGL::clearLastRenderedImage() {
    {
        const std::lock_guard<std::mutex> lock(_imp->lastRenderedImageMutex);
        for (DisplayedTexture& input : _imp->inputTextures) {
            for (ImagePtr& image : input.lastRenderedImages) image.reset();
        }
    }
    ViewerInstance* node = getInternalNode();
    for (DisplayedTexture& input : _imp->inputTextures) {
        if (input.registeredMemory && node) node->unregisterPluginMemory(input.registeredMemory);
        input.registeredMemory = 0;
    }
}

// The partial updates shown over the images follow too: a float viewer applies these as it draws, without a render
// that would replace the updates.
void ViewerGL::setGain(double gain) {
    _imp->inputTextures[0].gain = _imp->inputTextures[1].gain = gain;
    for (DisplayedTexture& tile : _imp->tileTextures) tile.gain = gain;
}

void ViewerGL::setGamma(double gamma) {
    _imp->inputTextures[0].gamma = _imp->inputTextures[1].gamma = gamma;
    for (DisplayedTexture& tile : _imp->tileTextures) tile.gamma = gamma;
}

void ViewerGL::setLut(int lut) {
    _imp->displayLut = lut;
}

// ---- What render threads ask ------------------------------------------------------------------------------------

bool ViewerGL::isClippingImageToFormat() const {
    const std::lock_guard<std::mutex> lock(_imp->clipToFormatMutex);
    return _imp->clipToFormat;
}

ImageBitDepthEnum ViewerGL::getBitDepth() const {
    if (!appPTR || !appPTR->getCurrentSettings()) return eImageBitDepthByte;
    return appPTR->getCurrentSettings()->getViewersBitDepth() == eImageBitDepthByte ? eImageBitDepthByte
                                                                                   : eImageBitDepthFloat;
}

double ViewerGL::getZoomFactor() const {
    const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
    return _imp->projection.zoomFactor;
}

unsigned int ViewerGL::getCurrentRenderScale() const {
    return _imp->currentMipMapLevel();
}

RectI ViewerGL::getImageRectangleDisplayed(const RectI& imageRect, double par, unsigned mipMapLevel) {
    RectI result = imageRect;
    if (!_imp->viewerPane || !_imp->viewerPane->isFullFrameProcessingEnabled()) {
        RectD visible;
        {
            // The screen size copied with the projection: render threads must not read the widget's geometry.
            const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
            const ViewerProjection& p = _imp->projection;
            visible = visibleCanonicalRect(p, static_cast<int>(p.screenWidth), static_cast<int>(p.screenHeight));
        }
        RectI pixels;
        if (mipMapLevel == 0) {
            pixels = RectI(static_cast<int>(std::floor(visible.x1 / par)), static_cast<int>(std::floor(visible.y1)),
                           static_cast<int>(std::ceil(visible.x2 / par)), static_cast<int>(std::ceil(visible.y2)));
        } else {
            visible.toPixelEnclosing(mipMapLevel, par, &pixels);
        }
        result = pixels.intersected(imageRect);
    }
    RectD userRoI;
    bool userRoIEnabled;
    {
        const std::lock_guard<std::mutex> lock(_imp->userRoIMutex);
        userRoIEnabled = _imp->userRoIEnabled;
        userRoI = _imp->userRoI;
    }
    if (userRoIEnabled) {
        RectI roiPixels;
        userRoI.toPixelEnclosing(mipMapLevel, par, &roiPixels);
        result = result.intersected(roiPixels);
    }
    return result;
}

namespace {

/// The pixels at `mipMapLevel` that enclose `rod`, clipped to the input's format when the viewer clips to it.
RectI clippedPixels(const ViewerGL& viewer, int textureIndex, const RectD& rod, double par, unsigned mipMapLevel) {
    const ViewerGL::Implementation& imp = viewer.state();
    const DisplayedTexture* input = imp.input(textureIndex);
    RectD region = rod;
    if (input) {
        bool clip;
        RectD format;
        {
            const std::lock_guard<std::mutex> lock(imp.clipToFormatMutex);
            clip = imp.clipToFormat;
            format = input->format;
        }
        RectD clipped;
        if (clip) region = region.intersect(format, &clipped) ? clipped : RectD();
    }
    RectI pixels;
    region.toPixelEnclosing(mipMapLevel, par, &pixels);
    return pixels;
}

}  // namespace

RectI ViewerGL::getExactImageRectangleDisplayed(int textureIndex, const RectD& rod, double par,
                                                unsigned mipMapLevel) {
    return getImageRectangleDisplayed(clippedPixels(*this, textureIndex, rod, par, mipMapLevel), par, mipMapLevel);
}

RectI ViewerGL::getImageRectangleDisplayedRoundedToTileSize(int textureIndex, const RectD& rod, double par,
                                                            unsigned mipMapLevel, std::vector<RectI>* tiles,
                                                            std::vector<RectI>* tilesRounded, int* tileSize,
                                                            RectI* roiNotRounded) {
    const RectI bounds = clippedPixels(*this, textureIndex, rod, par, mipMapLevel);
    const RectI displayed = getImageRectangleDisplayed(bounds, par, mipMapLevel);
    const int power = appPTR && appPTR->getCurrentSettings() ? appPTR->getCurrentSettings()->getViewerTilesPowerOf2() : 8;
    const int t = 1 << std::clamp(power, 0, 14);
    if (roiNotRounded) *roiNotRounded = displayed;
    if (tileSize) *tileSize = t;
    if (displayed.isNull()) return RectI();
    return roundToTiles(displayed, t, bounds, tiles, tilesRounded);
}

bool ViewerGL::isUserRegionOfInterestEnabled() const {
    const std::lock_guard<std::mutex> lock(_imp->userRoIMutex);
    return _imp->userRoIEnabled;
}

RectD ViewerGL::getUserRegionOfInterest() const {
    const std::lock_guard<std::mutex> lock(_imp->userRoIMutex);
    return _imp->userRoI;
}

// ---- Accessors -------------------------------------------------------------------------------------------------

int ViewerGL::getCurrentlyDisplayedTime() const {
    {
        const std::lock_guard<std::mutex> lock(_imp->lastRenderedImageMutex);
        if (_imp->inputTextures[0].isVisible) return _imp->inputTextures[0].time;
    }
    const TimeLinePtr timeline = _imp->viewerPane ? _imp->viewerPane->getTimeLine() : TimeLinePtr();
    return timeline ? timeline->currentFrame() : 0;
}

bool ViewerGL::displayingImage() const {
    return _imp->inputTextures[0].isVisible || _imp->inputTextures[1].isVisible;
}

bool ViewerGL::isInputVisible(int textureIndex) const {
    const DisplayedTexture* input = _imp->input(textureIndex);
    return input && input->isVisible;
}

RectD ViewerGL::getRoD(int textureIndex) const {
    const DisplayedTexture* input = _imp->input(textureIndex);
    return input ? input->regionOfDefinition : RectD();
}

RectD ViewerGL::getCanonicalFormat(int textureIndex) const {
    const DisplayedTexture* input = _imp->input(textureIndex);
    return input ? input->format : RectD();
}

double ViewerGL::getPAR(int textureIndex) const {
    const DisplayedTexture* input = _imp->input(textureIndex);
    return input ? input->pixelAspectRatio : 1.;
}

bool ViewerGL::isViewerUIVisible() const {
    if (!_imp->viewerPane) return false;
    TabWidget* pane = _imp->viewerPane->getParentPane();
    if (!pane) return isVisible();
    return pane->currentWidget() == _imp->viewerPane;
}

ViewerTab* ViewerGL::getViewerTab() const {
    return _imp->viewerPane;
}

ViewerInstance* ViewerGL::getInternalNode() const {
    return _imp->viewerPane ? _imp->viewerPane->getInternalNode() : nullptr;
}

ImagePtr ViewerGL::getLastRenderedImageByMipMapLevel(int textureIndex, unsigned mipMapLevel) const {
    const DisplayedTexture* input = _imp->input(textureIndex);
    if (!input) return nullptr;
    // A deleted viewer keeps its images for an undo, but they show nothing a histogram should read.
    if (ViewerInstance* node = getInternalNode()) {
        if (const NodePtr owner = node->getNode(); owner && !owner->isActivated()) return nullptr;
    }
    const std::lock_guard<std::mutex> lock(_imp->lastRenderedImageMutex);
    return imageClosestToLevel(input->lastRenderedImages, mipMapLevel);
}

unsigned ViewerGL::getDisplayedMipMapLevel(int textureIndex) const {
    const DisplayedTexture* input = _imp->input(textureIndex);
    return input ? input->mipMapLevel : 0;
}

ViewerInstance* ViewerGL::getInternalViewerNode() const {
    return getInternalNode();
}

void ViewerGL::setInfoViewer(InfoViewerWidget* info, int textureIndex) {
    if (_imp->input(textureIndex)) _imp->infoViewers[textureIndex] = info;
}

QFont ViewerGL::textFont() const {
    return _imp->textFont;
}

void ViewerGL::setTextFont(const QFont& font) {
    _imp->textFont = font;
}

// ---- Services to overlays, panels and the engine -------------------------------------------------------------

void ViewerGL::swapOpenGLBuffers() {
    if (_imp->glInitialized) swapBuffers();
}

void ViewerGL::redraw() {
    update();
}

void ViewerGL::redrawNow() {
    const int before = _imp->paints;
    // The updates already asked for, of this widget and of the window around it, are drawn now: drawn beside
    // them, the frame would be drawn and swapped twice. They are asked for again here rather than their posted
    // requests delivered: this runs while the event loop delivers posted events, and delivering some from inside
    // that pass makes the pass deliver every event posted until then too, the next frame's hand-over among them,
    // whose drawing does the same, so that the pass would not end for as long as playback ran. This widget's own
    // posted request goes, as it would draw the whole frame again; the window's finds nothing left to draw.
    QCoreApplication::removePostedEvents(this, QEvent::UpdateRequest);
    for (QWidget* widget : {static_cast<QWidget*>(this), window()}) {
        if (!widget) continue;
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(widget, &request);
    }
    if (_imp->paints == before) updateGL();
}

void ViewerGL::getViewportSize(double& width, double& height) const {
    const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
    width = _imp->projection.screenWidth;
    height = _imp->projection.screenHeight;
}

void ViewerGL::getPixelScale(double& xScale, double& yScale) const {
    const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
    xScale = _imp->projection.pixelWidth();
    yScale = _imp->projection.pixelHeight();
}

double ViewerGL::getScreenPixelRatio() const {
    return 1.;
}

void ViewerGL::getBackgroundColour(double& r, double& g, double& b) const {
    r = _imp->clearColour.redF();
    g = _imp->clearColour.greenF();
    b = _imp->clearColour.blueF();
}

void ViewerGL::saveOpenGLContext() {
    _imp->savedTextureBinding = saveInteractGLState();
}

void ViewerGL::restoreOpenGLContext() {
    restoreInteractGLState(_imp->savedTextureBinding);
}

void ViewerGL::makeOpenGLcontextCurrent() {
    if (_imp->glInitialized) makeCurrent();
}

void ViewerGL::removeGUI() {
    ViewerTab* pane = _imp->viewerPane;
    if (!pane) return;
    // The viewer node is going: the pane must not reach it again, even while its window closes.
    pane->discardInternalNodePointer();
    Gui* gui = pane->getGui();
    if (!gui || gui->isAboutToClose()) return;
    // Out of its tab, hidden; the window deletes the pane, and takes it out of its viewers, once the node is gone. A
    // pane that the node's deletion took out of its tab already has nothing more to leave here.
    if (TabWidget* parent = pane->getParentPane()) parent->removeTab(pane, true);
}

ViewIdx ViewerGL::getCurrentView() const {
    return _imp->viewerPane ? _imp->viewerPane->getCurrentView() : ViewIdx(0);
}

void ViewerGL::getViewerFrameRange(int* first, int* last) const {
    if (_imp->viewerPane) {
        _imp->viewerPane->getTimelineBounds(first, last);
    } else {
        *first = *last = 0;
    }
}

ViewerCompositingOperatorEnum ViewerGL::getCompositingOperator() const {
    return _imp->viewerPane ? _imp->viewerPane->getCompositingOperator() : eViewerCompositingOperatorNone;
}

void ViewerGL::setCompositingOperator(ViewerCompositingOperatorEnum op) {
    if (_imp->viewerPane) _imp->viewerPane->setCompositingOperator(op);
}

TimeLinePtr ViewerGL::getTimeline() const {
    return _imp->viewerPane ? _imp->viewerPane->getTimeLine() : TimeLinePtr();
}

bool ViewerGL::isWipeHandleVisible() const {
    // The handles are drawn for the wipe operators alone: under a stack operator they would be hidden ones that take
    // the presses meant for the image and its overlays.
    const ViewerCompositingOperatorEnum op = getCompositingOperator();
    return op >= eViewerCompositingOperatorWipeUnder && op <= eViewerCompositingOperatorWipeOnionSkin;
}

int ViewerGL::getWidgetFontHeight() const {
    return QFontMetrics(font()).height();
}

int ViewerGL::getStringWidthForCurrentFont(const std::string& text) const {
    return QFontMetrics(font()).horizontalAdvance(QString::fromStdString(text));
}

bool ViewerGL::renderText(double x, double y, const std::string& text, double r, double g, double b, int flags) {
    const QColor colour = QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.));
    renderText(x, y, QString::fromStdString(text), colour, font(), flags);
    return true;
}

void ViewerGL::setFormat(const std::string& formatName, const RectD& format, double par, int textureIndex) {
    DisplayedTexture* input = _imp->input(textureIndex);
    if (!input || !_imp->viewerPane || !_imp->viewerPane->getGui()) return;
    _imp->formatTexts[textureIndex] = QString::fromStdString(formatName);
    const bool formatChanged = input->format != format;
    if (formatChanged || input->pixelAspectRatio != par) {
        {
            const std::lock_guard<std::mutex> lock(_imp->clipToFormatMutex);
            input->format = format;
        }
        input->pixelAspectRatio = par;
        if (!getZoomOrPannedSinceLastFit() && width() > 0 && height() > 0) fitImageToFormat();
    }
    if (formatChanged && textureIndex == 0) {
        const std::lock_guard<std::mutex> lock(_imp->wipeMutex);
        if (_imp->wipeIsDefault) _imp->wipeCenter = QPointF((format.x1 + format.x2) / 2., (format.y1 + format.y2) / 2.);
    }
    const std::lock_guard<std::mutex> lock(_imp->userRoIMutex);
    RectD& roi = _imp->userRoI;
    if (textureIndex == 0 && _imp->userRoIRestored && roi == regionOfInterestMadeFor(format)) {
        _imp->userRoIIsDefault = true;
        _imp->userRoIRestored = false;
    }
    const bool followsFormat = _imp->userRoIIsDefault && formatChanged && textureIndex == 0;
    if (followsFormat || !(roi.x2 > roi.x1) || !(roi.y2 > roi.y1)) roi = regionOfInterestMadeFor(format);
}

void ViewerGL::setClipToFormat(bool clip) {
    {
        const std::lock_guard<std::mutex> lock(_imp->clipToFormatMutex);
        _imp->clipToFormat = clip;
    }
    ViewerInstance* node = getInternalNode();
    if (!node || !node->getUiContext()) return;
    if (_imp->viewerPane->priv().isProjectLoading()) return;
    node->renderCurrentFrame(true);
}

void ViewerGL::hideInputs() {
    // Patches of the images hidden, which would otherwise stay on screen alone.
    clearPartialUpdateTextures();
    for (int i = 0; i < 2; ++i) {
        DisplayedTexture& input = _imp->inputTextures[i];
        if (!input.isVisible) continue;
        _imp->setVisible(input, false);
        forgetShownColour(i);
        // The input's kept images stay, but none is shown: a histogram following it must not plot the last one.
        Q_EMIT imageChanged(i, false);
    }
}

void ViewerGL::forgetShownColour(int textureIndex) {
    forgetPickedColour(_imp->viewerPane ? _imp->viewerPane->getGui() : nullptr, this, _imp->infoViewers[textureIndex],
                       textureIndex);
}

void ViewerGL::clearViewer() {
    hideInputs();
    for (int i = 0; i < 2 && _imp->viewerPane; ++i)
        _imp->viewerPane->setImageFormat(i, ImagePlaneDesc::getNoneComponents(), eImageBitDepthFloat);
    update();
}

void ViewerGL::disconnectViewer() {
    if (displayingImage() && _imp->viewerPane && _imp->viewerPane->getGui()) {
        if (const ProjectPtr project = _imp->viewerPane->priv().project()) {
            Format format;
            project->getProjectDefaultFormat(&format);
            RectD canonical;
            format.toCanonical_noClipping(0, format.getPixelAspectRatio(), &canonical);
            setRegionOfDefinition(canonical, format.getPixelAspectRatio(), 0);
            setRegionOfDefinition(canonical, format.getPixelAspectRatio(), 1);
        }
    }
    // Nothing was rendered: the last image must not stay on screen as if it were this frame's.
    hideInputs();
    for (int i = 0; i < 2 && _imp->viewerPane; ++i)
        _imp->viewerPane->setImageFormat(i, ImagePlaneDesc::getNoneComponents(), eImageBitDepthFloat);
    update();
}

}  // namespace Ombrix
