// OpenGL first: Qt's widget header brings the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include <QCoreApplication>
#include <QGLShaderProgram>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>
#include <cmath>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerGLPrivate.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"

namespace Ombrix {

namespace {

// Both programs share this vertex stage. It reads the fixed-function matrices and the coordinates
// of texture unit 0, so glBegin drawing, the vertex buffers and the glOrtho set in paintGL work
// with a program bound just as without one.
const char* const kVertRGB =
    "void main()\n"
    "{\n"
    "   gl_TexCoord[0] = gl_MultiTexCoord0;\tgl_Position = ftransform();\n"
    "}\n"
    "\n";

// Display conversion of a float texture, in a fixed order: gain and offset on linear values, then
// the transfer curve, then gamma. lut 0 is sRGB, 2 is Rec. 709, and other values leave the colour
// linear. With gain 1, offset 0, lut 0 and gamma 1, a texel of 0.5 comes out near 0.735. A gamma
// of zero or less can't be divided by, so it becomes a threshold at 1. Alpha passes through
// untouched.
const char* const kFragRGB =
    "uniform sampler2D Tex;\n"
    "uniform float gain;\n"
    "uniform float offset;\n"
    "uniform int lut;\n"
    "uniform float gamma;\n"
    "float linear_to_srgb(float v) {\n"
    "    return v <= 0.0031308 ? 12.92 * v : (1.0 + 0.055) * pow(v, 1.0 / 2.4) - 0.055;\n"
    "}\n"
    "float linear_to_rec709(float v) {\n"
    "    return v < 0.018 ? 4.500 * v : 1.099 * pow(v, 0.45) - 0.099;\n"
    "}\n"
    "void main() {\n"
    "    vec4 color_tex = texture2D(Tex, gl_TexCoord[0].st);\n"
    "    color_tex.rgb = color_tex.rgb * gain + offset;\n"
    "    if (lut == 0) {\n"
    "        color_tex.r = linear_to_srgb(color_tex.r);\n"
    "        color_tex.g = linear_to_srgb(color_tex.g);\n"
    "        color_tex.b = linear_to_srgb(color_tex.b);\n"
    "    } else if (lut == 2) {\n"
    "        color_tex.r = linear_to_rec709(color_tex.r);\n"
    "        color_tex.g = linear_to_rec709(color_tex.g);\n"
    "        color_tex.b = linear_to_rec709(color_tex.b);\n"
    "    }\n"
    "    if (gamma <= 0.0) {\n"
    "        color_tex.r = color_tex.r >= 1.0 ? 1.0 : 0.0;\n"
    "        color_tex.g = color_tex.g >= 1.0 ? 1.0 : 0.0;\n"
    "        color_tex.b = color_tex.b >= 1.0 ? 1.0 : 0.0;\n"
    "    } else {\n"
    // pow() of a negative value is undefined: such a channel shows as 0, as it does in byte textures.
    "        color_tex.r = pow(max(color_tex.r, 0.0), 1.0 / gamma);\n"
    "        color_tex.g = pow(max(color_tex.g, 0.0), 1.0 / gamma);\n"
    "        color_tex.b = pow(max(color_tex.b, 0.0), 1.0 / gamma);\n"
    "    }\n"
    "    gl_FragColor = color_tex;\n"
    "}\n";

const char* const kFragCopy =
    "uniform sampler2D Tex;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(Tex, gl_TexCoord[0].st);\n"
    "}\n";

/// Blending for input A by its premultiplication state.
void enableBlendingForInputA(ImagePremultiplicationEnum premult) {
    // Premultiplied colours already carry their alpha, so the source factor is one. Over a white
    // background, a premultiplied 0.25 with alpha 0.5 gives 0.25 + 0.5 = 0.75, the same as an
    // unpremultiplied 0.5 with alpha 0.5. For other states the blending is left as the caller set
    // it, so callers start with it disabled.
    if (premult == eImagePremultiplicationPremultiplied) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else if (premult == eImagePremultiplicationUnPremultiplied) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

// Shrinks rect to its overlap with the second rectangle. If either is null or they don't overlap,
// it returns false and leaves rect as it was, so a caller that ignores the result goes on with the
// unclipped rectangle.
bool clipTo(RectD* rect, const RectD& to) {
    RectD out;
    if (rect->isNull() || to.isNull() || !rect->intersect(to, &out)) return false;
    *rect = out;
    return true;
}

// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5, stored as 128.
unsigned char toByte(double v) {
    if (v <= 0.) return 0;
    if (v >= 1.) return 255;
    return static_cast<unsigned char>(static_cast<float>(v) * 255.f + 0.5f);
}

}  // namespace

// Builds both programs once; later calls return at the flag. The owner's GL context has to be
// current, because shaders are compiled and linked here. Link results aren't kept, which is why
// copyToScreen asks isLinked before it relies on the copy program.
void ViewerGL::Implementation::initShaderGLSL() {
    if (shadersLoaded) return;
    rgbShader = std::make_unique<QGLShaderProgram>(owner->context());
    rgbShader->addShaderFromSourceCode(QGLShader::Vertex, kVertRGB);
    rgbShader->addShaderFromSourceCode(QGLShader::Fragment, kFragRGB);
    rgbShader->link();
    copyShader = std::make_unique<QGLShaderProgram>(owner->context());
    copyShader->addShaderFromSourceCode(QGLShader::Vertex, kVertRGB);
    copyShader->addShaderFromSourceCode(QGLShader::Fragment, kFragCopy);
    copyShader->link();
    shadersLoaded = true;
}

// With createName true a new texture name is made first; with false the existing name is filled
// again, so a change of settings doesn't leak a texture.
void ViewerGL::Implementation::initializeCheckerboardTexture(bool createName) {
    if (createName) glGenTextures(1, &checkerboardTextureId);
    GLint saved = 0;
    // The enable bits pushed below don't include the texture binding, so it is saved and put back
    // by hand.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, checkerboardTextureId);
    // Nearest filtering keeps the borders of the squares sharp, and needs no mipmaps, of which
    // none are uploaded. Repeating lets two by two texels cover the whole widget.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Grey and black stand when there are no settings to ask, for example before the application
    // manager exists.
    double c1[4] = {0.5, 0.5, 0.5, 1.}, c2[4] = {0., 0., 0., 1.};
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    if (settings) {
        settings->getCheckerboardColor1(&c1[0], &c1[1], &c1[2], &c1[3]);
        settings->getCheckerboardColor2(&c2[0], &c2[1], &c2[2], &c2[3]);
    }
    unsigned char texels[16];
    // The two colours on the diagonals: the first row is c1, c2 and the second c2, c1, so the
    // pattern still alternates where the texture repeats.
    const double* order[4] = {c1, c2, c2, c1};
    for (int t = 0; t < 4; ++t) {
        for (int c = 0; c < 4; ++c) texels[t * 4 + c] = toByte(order[t][c]);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glPopAttrib();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
    // The size of a square isn't in the texture. It is kept for drawCheckerboardTexture, which
    // turns it into texture coordinates.
    checkerboardTileSize = settings ? settings->getCheckerboardTileSize() : 8;
}

void ViewerGL::onCheckerboardSettingsChanged() {
    if (_imp->glInitialized) {
        // This runs outside a paint, so the widget's context must be made current before its
        // texture is refilled.
        makeCurrent();
        _imp->initializeCheckerboardTexture(false);
    }
    update();
}

void ViewerGL::clearColorBuffer(double r, double g, double b, double a) {
    if (!_imp->glInitialized) return;
    // GL_COLOR_BUFFER_BIT also holds the clear colour, so the caller's own clear colour comes back
    // with the pop.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glClearColor(static_cast<GLfloat>(r), static_cast<GLfloat>(g), static_cast<GLfloat>(b), static_cast<GLfloat>(a));
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
}

// ---- One frame -------------------------------------------------------------------------------------------------

void ViewerGL::glDraw() {
    QGLWidget::glDraw();
    // The base call has painted, and swapped the buffers while automatic swapping is on, so the
    // signal comes after the frame is shown. grabFramebuffer calls the base method directly and so
    // emits the signal itself.
    if (isValid()) Q_EMIT frameSwapped();
}

void ViewerGL::paintEvent(QPaintEvent* e) {
    // Drawn into the window on screen, unless the paint goes to an image (QWidget::grab, render): the frame cannot
    // be drawn there, so it is drawn here and read back. The toolkit's own paints on screen are redirected to the
    // widget itself.
    const QPaintDevice* device = redirected(nullptr);
    if (!device || device == this) return QGLWidget::paintEvent(e);
    // The frame is rendered and read back first; the painter opened on this widget afterwards
    // follows the redirection and puts it into the target image.
    const QImage frame = grabFramebuffer();
    QPainter painter(this);
    painter.drawImage(0, 0, frame);
}

QImage ViewerGL::grabFramebuffer() {
    // With automatic swapping the frame would leave the back buffer before it is read, and a back
    // buffer is undefined after a swap. So swapping is switched off for the draw, the pixels are
    // read, and the swap and its signal follow by hand.
    setAutoBufferSwap(false);
    QGLWidget::glDraw();
    setAutoBufferSwap(true);
    const QImage image = grabFrameBuffer();
    ++_imp->readBacks;
    if (isValid()) {
        swapBuffers();
        Q_EMIT frameSwapped();
    }
    return image;
}

void ViewerGL::paintGL() {
    ++_imp->paints;
    // Without a working GL setup the widget is painted by QPainter alone: black, with the reason
    // for the failure in red.
    if (!_imp->glInitialized) {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.setPen(QColor(200, 0, 0));
        painter.drawText(rect(), Qt::AlignCenter, _imp->glFailure);
        return;
    }
    ViewerTab* pane = _imp->viewerPane;
    if (!pane || !pane->getGui()) return;
    _imp->uploadTilesInView();
    ViewerProjection p;
    {
        // The projection is copied under the lock and the lock released before drawing. The
        // drawing helpers lock the same mutex for their own copies, and a std::mutex can't be
        // locked twice by one thread.
        const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
        p = _imp->projection;
        // A paint during project loading doesn't count as the view having been seen, so the flag
        // stays set until a paint after it.
        if (!pane->priv().isProjectLoading()) _imp->viewUnseen = false;
    }
    const double w = p.visibleWidth(), h = p.visibleHeight();
    const double right = p.left + w, top = p.bottom + h;
    const QColor& clear = _imp->clearColour;
    // glOrtho rejects equal left and right or bottom and top, so a view without area is just
    // cleared.
    if (p.left == right || p.bottom == top || !p.hasArea()) {
        clearColorBuffer(clear.redF(), clear.greenF(), clear.blueF(), clear.alphaF());
        return;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // From here on vertices are given in canonical coordinates, and the projection alone applies
    // pan and zoom.
    glOrtho(p.left, right, p.bottom, top, -1, 1);
    // One screen pixel in canonical units, used for the shadow of the wipe handle. With 1920 units
    // across 960 pixels it is 2. The lower bound of 1 avoids a division by zero.
    _imp->shadowOffset = QPointF(w / std::max(1, width()), h / std::max(1, height()));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const ViewerCompositingOperatorEnum op = pane->getCompositingOperator();
    ViewerInstance* node = pane->getInternalNode();
    if (!node) {
        clearColorBuffer(clear.redF(), clear.greenF(), clear.blueF(), clear.alphaF());
        return;
    }
    int a = -1, b = -1;
    node->getActiveInputs(a, b);
    const DisplayedTexture& A = _imp->inputTextures[0];
    const DisplayedTexture& B = _imp->inputTextures[1];
    const bool aShown = A.isVisible && A.texture;
    // With the same input on both sides, blending B into A is skipped. The two Minus operators are
    // the exception: subtracting an image from itself has its own result, black at full mix.
    const bool drawB = op != eViewerCompositingOperatorNone && B.isVisible && B.texture &&
                       (op == eViewerCompositingOperatorWipeMinus || op == eViewerCompositingOperatorStackMinus || a != b);
    double mix;
    {
        const std::lock_guard<std::mutex> lock(_imp->wipeMutex);
        mix = _imp->wipeMixAmount;
    }
    const bool checkerboard = pane->isCheckerboardEnabled();
    // Input A alone, drawn without blending over every pixel of the widget, leaves nothing of the background to see.
    bool covered = false;
    // Finds out whether the clear can be spared. With the checkerboard off and no operator, A is
    // drawn unblended, so it hides the background if it reaches past all four sides of the view.
    // Both the drawn region R and the part D that has texels must do so.
    if (op == eViewerCompositingOperatorNone && aShown && !checkerboard) {
        RectD T, R, D;
        const auto holdsView = [&](const RectD& r) {
            return r.x1 <= p.left && r.y1 <= p.bottom && r.x2 >= right && r.y2 >= top;
        };
        covered = _imp->drawnRectangles(A, A.mipMapLevel, &T, &R, &D) && holdsView(R) && holdsView(D);
    }
    GLint savedBinding = 0;
    // Neither the texture binding nor the environment mode is covered by the attribute bits pushed
    // below, so both are saved here and restored after the tiles.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedBinding);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glClearColor(clear.redF(), clear.greenF(), clear.blueF(), clear.alphaF());
    if (!covered) glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glColor4d(1., 1., 1., 1.);
    // Modulating by opaque white leaves every texel as it is, and so does replacing by the texel, which spares the
    // driver a colour to interpolate and multiply at every pixel.
    glActiveTexture(GL_TEXTURE0);
    GLint savedTextureMode = GL_MODULATE;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &savedTextureMode);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The mix becomes the constant alpha that drawInputB refers to in its blend factors. It
    // belongs to the colour buffer attributes, so the pop below restores the earlier one.
    glBlendColor(1.f, 1.f, 1.f, static_cast<GLfloat>(mix));

    // A range test, which relies on the four Wipe operators standing next to each other in the
    // enum, from Under to OnionSkin. drawOverlay repeats it.
    const bool isWipe = op >= eViewerCompositingOperatorWipeUnder && op <= eViewerCompositingOperatorWipeOnionSkin;
    if (checkerboard) {
        // Lays the squares under A's format before the inputs are drawn: whole without an
        // operator, and for a wipe just the part on side A. The Stack operators get none here.
        if (op == eViewerCompositingOperatorNone) {
            _imp->drawCheckerboardTexture(A.format);
        } else if (isWipe) {
            QPolygonF polygon;
            const WipePolygonResultEnum cut = _imp->getWipePolygon(A.format, false, &polygon);
            if (cut == eWipePolygonResultFull) _imp->drawCheckerboardTexture(A.format);
            if (cut == eWipePolygonResultPartial) _imp->drawCheckerboardTexture(polygon);
        }
    }
    // Draws A and leaves blending off for the next step. With blend false, A replaces what is
    // under it; with blend true, its premultiplication decides, and an opaque image still
    // replaces.
    const auto drawA = [&](DrawPolygonModeEnum mode, bool background, bool blend) {
        if (!aShown) return;
        if (blend) enableBlendingForInputA(A.premult);
        _imp->drawRenderingVAO(A.mipMapLevel, 0, mode, background);
        glDisable(GL_BLEND);
    };
    // Adds B weighted by the mix to the picture so far, itself weighted by dst. With 0.8 on
    // screen, B at 0.2 and a mix of 0.5, GL_ONE_MINUS_CONSTANT_ALPHA gives 0.4 + 0.1 = 0.5, GL_ONE
    // gives 0.9, and GL_ONE with subtract gives 0.7. The equation must go back to GL_FUNC_ADD, or
    // the later blended draws would subtract too.
    const auto drawInputB = [&](DrawPolygonModeEnum mode, GLenum dst, bool subtract) {
        if (!drawB) return;
        glEnable(GL_BLEND);
        glBlendFunc(GL_CONSTANT_ALPHA, dst);
        if (subtract) glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
        _imp->drawRenderingVAO(B.mipMapLevel, 1, mode, false);
        glDisable(GL_BLEND);
        if (subtract) glBlendEquation(GL_FUNC_ADD);
    };
    switch (op) {
        case eViewerCompositingOperatorNone:
            drawA(eDrawPolygonModeFull, true, checkerboard);
            break;
        // For the wipes, side A shows input A alone, and the operator works on side B. Under and
        // Over differ just in order: Under mixes B into A, while Over draws B first and blends A
        // on top.
        case eViewerCompositingOperatorWipeUnder:
            drawA(eDrawPolygonModeWipeSideA, true, checkerboard);
            drawA(eDrawPolygonModeWipeSideB, false, true);
            drawInputB(eDrawPolygonModeWipeSideB, GL_ONE_MINUS_CONSTANT_ALPHA, false);
            break;
        case eViewerCompositingOperatorWipeOver:
            drawA(eDrawPolygonModeWipeSideA, true, checkerboard);
            drawInputB(eDrawPolygonModeWipeSideB, GL_ONE_MINUS_CONSTANT_ALPHA, false);
            drawA(eDrawPolygonModeWipeSideB, false, true);
            break;
        case eViewerCompositingOperatorWipeMinus:
            drawA(eDrawPolygonModeWipeSideA, true, checkerboard);
            drawA(eDrawPolygonModeWipeSideB, false, true);
            drawInputB(eDrawPolygonModeWipeSideB, GL_ONE, true);
            break;
        case eViewerCompositingOperatorWipeOnionSkin:
            drawA(eDrawPolygonModeWipeSideA, true, checkerboard);
            drawA(eDrawPolygonModeWipeSideB, false, true);
            drawInputB(eDrawPolygonModeWipeSideB, GL_ONE, false);
            break;
        // The Stack operators work on the whole image without a wipe line. Here A doesn't ask for
        // the checkerboard and is blended straight onto the clear colour.
        case eViewerCompositingOperatorStackUnder:
            drawA(eDrawPolygonModeFull, false, true);
            drawInputB(eDrawPolygonModeFull, GL_ONE_MINUS_CONSTANT_ALPHA, false);
            break;
        case eViewerCompositingOperatorStackOver:
            drawInputB(eDrawPolygonModeFull, GL_ONE_MINUS_CONSTANT_ALPHA, false);
            drawA(eDrawPolygonModeFull, false, true);
            break;
        case eViewerCompositingOperatorStackMinus:
            drawA(eDrawPolygonModeFull, false, true);
            drawInputB(eDrawPolygonModeFull, GL_ONE, true);
            break;
        case eViewerCompositingOperatorStackOnionSkin:
            drawA(eDrawPolygonModeFull, false, true);
            drawInputB(eDrawPolygonModeFull, GL_ONE, false);
            break;
        default:
            break;
    }
    // Tiles go last, so they replace the part of the finished image under them, whichever operator
    // drew it.
    for (const DisplayedTexture& tile : _imp->tileTextures) _imp->drawTile(tile);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, savedTextureMode);
    glPopAttrib();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(savedBinding));

    if (_imp->overlayEnabled) {
        drawOverlay(_imp->currentMipMapLevel());
    } else {
        // The label sits 10 pixels from the left and one text line above the bottom edge. Widget
        // pixels count downwards from the top, so the point is converted to the canonical
        // coordinates that the projection expects.
        const QPointF at = p.toCanonical(QPointF(10, height() - QFontMetrics(font()).height()));
        renderText(at.x(), at.y(), QCoreApplication::translate("QGLWidget", "Overlays off"), QColor(200, 0, 0), font());
    }
    // Outside the overlay branch, so a selection being dragged shows with the overlays switched
    // off too.
    if (_imp->pointerState == ePointerStateSelecting) _imp->drawSelectionRectangle();
}

void ViewerGL::Implementation::drawTile(const DisplayedTexture& tile) {
    if (!tile.texture) return;
    const TextureRect& r = tile.texture->getTextureRect();
    RectD canonical;
    // The tile's rectangle counts pixels at its mipmap level; this gives the area they cover at
    // full scale. In canonical units a pixel is as wide as the pixel aspect ratio.
    r.toCanonical_noClipping(tile.mipMapLevel, r.pixelAspectRatio, &canonical);
    // A float viewer shows its partial updates through the same display program as the full image.
    const bool useShader = tile.texture->getDataType() == Texture::eDataTypeFloat && rgbShader;
    // The tile replaces the part of the image under it: with the checkerboard on, it goes over the checkerboard
    // as the whole image does, blended by its premultiplication, so that its see-through parts show the squares.
    const bool checkerboard = viewerPane && viewerPane->isCheckerboardEnabled();
    if (checkerboard) {
        // The squares must replace the old image under the tile, so blending is off for them and
        // switched on just for the tile itself.
        glDisable(GL_BLEND);
        drawCheckerboardTexture(canonical);
        enableBlendingForInputA(tile.premult);
    }
    glActiveTexture(GL_TEXTURE0);
    // unbindTextureAndReleaseShader restores the binding kept in this member. There is room for
    // one, so such pairs must not nest; the checkerboard above keeps its own in a local variable.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &drawTextureBinding);
    glBindTexture(GL_TEXTURE_2D, tile.texture->getTexID());
    bindSamplerOf(*tile.texture, tile.mipMapLevel);
    if (useShader) {
        rgbShader->bind();
        rgbShader->setUniformValue("Tex", 0);
        // Gain, offset and gamma come from the tile itself, while the transfer curve is the
        // viewer's own and the same for tiles and full images.
        rgbShader->setUniformValue("gain", static_cast<GLfloat>(tile.gain));
        rgbShader->setUniformValue("offset", static_cast<GLfloat>(tile.offset));
        rgbShader->setUniformValue("gamma", static_cast<GLfloat>(tile.gamma));
        rgbShader->setUniformValue("lut", displayLut);
    }
    glBegin(GL_POLYGON);
    // Coordinates from 0 to 1 show the whole texture, since a tile's texture holds nothing but the
    // tile.
    glTexCoord2d(0, 0);
    glVertex2d(canonical.x1, canonical.y1);
    glTexCoord2d(0, 1);
    glVertex2d(canonical.x1, canonical.y2);
    glTexCoord2d(1, 1);
    glVertex2d(canonical.x2, canonical.y2);
    glTexCoord2d(1, 0);
    glVertex2d(canonical.x2, canonical.y1);
    glEnd();
    unbindTextureAndReleaseShader(useShader);
    if (checkerboard) glDisable(GL_BLEND);
}

// ---- One input -----------------------------------------------------------------------------------------------

void ViewerGL::Implementation::drawRenderingVAO(unsigned mipMapLevel, int textureIndex, DrawPolygonModeEnum mode,
                                                bool background) {
    // Draws one input in one of three ways: as a polygon if the wipe line cuts it, by copyToScreen
    // if texels and pixels coincide, otherwise as a grid whose border repeats the edge pixels. The
    // caller has set up the blending.
    const DisplayedTexture& input = inputTextures[textureIndex];
    if (!input.texture) return;
    // The program converts float textures for display; an 8-bit one holds display values already. Each is drawn as
    // what it holds, also after the preference changed and until a render replaces it (never, while paused).
    const bool useShader = input.texture->getDataType() == Texture::eDataTypeFloat && rgbShader;
    const TextureRect& texRect = input.texture->getTextureRect();
    RectD T, R, D;
    if (!drawnRectangles(input, mipMapLevel, &T, &R, &D)) return;

    if (mode != eDrawPolygonModeFull) {
        QPolygonF polygon;
        // The cut is made on D, the part that has texels. A side that holds all of D falls through
        // to the grid below, so it gets the stretched border; a cut side doesn't.
        const WipePolygonResultEnum cut = getWipePolygon(D, mode == eDrawPolygonModeWipeSideB, &polygon);
        if (cut == eWipePolygonResultEmpty) return;
        if (cut == eWipePolygonResultPartial) {
            QPolygonF texCoords;
            getPolygonTextureCoordinates(polygon, T, texCoords);
            bindTextureAndActivateShader(textureIndex, useShader);
            // Cutting a rectangle with one line leaves a convex shape, which GL_POLYGON requires.
            glBegin(GL_POLYGON);
            for (int i = 0; i < polygon.size(); ++i) {
                glTexCoord2d(texCoords[i].x(), texCoords[i].y());
                glVertex2d(polygon[i].x(), polygon[i].y());
            }
            glEnd();
            unbindTextureAndReleaseShader(useShader);
            return;
        }
    }

    // A regular 4 x 4 grid: the middle cell shows the image, the border cells stretch its edge pixels out to R.
    const double half = texRect.pixelAspectRatio / 2.;
    // The inner grid lines run through the centres of D's edge pixels, half a pixel in. With T and
    // D from 0 to 100, R from -20 to 120 and square pixels, xs is -20, 0.5, 99.5, 120 and us is
    // 0.005, 0.995. Rows run from top to bottom, so ys falls.
    const double xs[4] = {R.x1, D.x1 + half, D.x2 - half, R.x2};
    const double ys[4] = {R.y2, D.y2 - 0.5, D.y1 + 0.5, R.y1};
    const float us[2] = {static_cast<float>(D.x1 + half - T.x1) / static_cast<float>(T.width()),
                         static_cast<float>(D.x2 - half - T.x1) / static_cast<float>(T.width())};
    const float vs[2] = {static_cast<float>(D.y2 - 0.5 - T.y1) / static_cast<float>(T.height()),
                         static_cast<float>(D.y1 + 0.5 - T.y1) / static_cast<float>(T.height())};
    GLfloat vertices[32], texCoords[32];
    for (int n = 0; n < 16; ++n) {
        const int row = n / 4, column = n % 4;
        vertices[n * 2] = static_cast<GLfloat>(xs[column]);
        vertices[n * 2 + 1] = static_cast<GLfloat>(ys[row]);
        // The two outer columns take the coordinate of their inner neighbour, and the rows
        // likewise. Across a border cell the coordinate then stays constant, which is what
        // stretches the edge pixel.
        texCoords[n * 2] = us[column < 2 ? 0 : 1];
        texCoords[n * 2 + 1] = vs[row < 2 ? 0 : 1];
    }
    if (background && viewerPane->isCheckerboardEnabled()) {
        // The squares have to cover what is there, so blending is suspended for them and then
        // restored for the image.
        const GLboolean blending = glIsEnabled(GL_BLEND);
        glDisable(GL_BLEND);
        drawCheckerboardTexture(R);
        if (blending) glEnable(GL_BLEND);
    }
    const RectD middle(xs[1], ys[2], xs[2], ys[1]);
    // The quick path writes texels unchanged, so it is tried just when neither conversion nor
    // blending is wanted. If it declines, nothing has been drawn and the grid follows.
    if (!useShader && !glIsEnabled(GL_BLEND) && copyToScreen(input, T, middle)) return;
    bindTextureAndActivateShader(textureIndex, useShader);
    glBindBuffer(GL_ARRAY_BUFFER, quadVertexBufferId);
    // Replaces the contents without resizing, so the buffers must already have room for 32 floats
    // each, two for each of the 16 grid points.
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    // With a buffer bound, the null pointer means offset 0 in that buffer. The call records the
    // buffer, so another can be bound for the texture coordinates afterwards.
    glVertexPointer(2, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, quadTexCoordBufferId);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(texCoords), texCoords);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    glDisableClientState(GL_COLOR_ARRAY);
    // Left bound, the buffer would make later client pointers count as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBufferId);
    // 28 is what one strip over a 4 x 4 grid takes: three rows of cells with 8 indices each, plus
    // two repeated indices at each of the two joins between rows.
    glDrawElements(GL_TRIANGLE_STRIP, 28, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    unbindTextureAndReleaseShader(useShader);
}

// Gives the rectangles an input is drawn with, in canonical units: T is the whole texture, R the
// region to fill, D the part of T inside R. It returns false if there is nothing to draw. paintGL
// asks it too, so its decision to skip the clear rests on the same rectangles as the drawing.
bool ViewerGL::Implementation::drawnRectangles(const DisplayedTexture& input, unsigned mipMapLevel, RectD* texture,
                                               RectD* region, RectD* image) const {
    if (!input.texture) return false;
    const TextureRect& texRect = input.texture->getTextureRect();
    RectD& T = *texture;
    texRect.toCanonical_noClipping(mipMapLevel, texRect.pixelAspectRatio, &T);
    if (T.isNull()) return false;
    RectD& R = *region;
    RectD& D = *image;
    R = input.regionOfDefinition;
    // Where the texels that hold the image end inside the texture, the image ends: the texels past them are older.
    if (const RectI& held = input.imageTexels; !held.isNull()) {
        RectD heldRect;
        TextureRect(held.x1, held.y1, held.x2, held.y2, texRect.powerOfTwoScale, texRect.pixelAspectRatio)
            .toCanonical_noClipping(mipMapLevel, texRect.pixelAspectRatio, &heldRect);
        // The edges start at infinity, and just those sides where the held texels stop short of
        // the texture are pulled in. With a texture from 0 to 512 holding 0 to 300 at full scale,
        // x2 becomes 300 and the other sides don't clip, so R may still reach past the texture
        // there.
        RectD edges = RectD::infinite();
        if (held.x1 > texRect.x1) edges.x1 = heldRect.x1;
        if (held.y1 > texRect.y1) edges.y1 = heldRect.y1;
        if (held.x2 < texRect.x2) edges.x2 = heldRect.x2;
        if (held.y2 < texRect.y2) edges.y2 = heldRect.y2;
        clipTo(&R, edges);
    }
    D = T;
    // D has to be taken after R is cut by the held texels, or it would include the older ones.
    clipTo(&D, R);
    bool clip;
    {
        const std::lock_guard<std::mutex> lock(clipToFormatMutex);
        clip = clipToFormat;
    }
    if (clip) {
        clipTo(&R, input.format);
        clipTo(&D, input.format);
    }
    bool roiEnabled;
    {
        const std::lock_guard<std::mutex> lock(userRoIMutex);
        roiEnabled = userRoIEnabled;
        // The switch and the rectangle are read under one lock, so they belong together. A region
        // of interest that misses R leaves nothing to draw, which the result reports.
        if (roiEnabled && !clipTo(&R, userRoI)) return false;
    }
    if (roiEnabled) clipTo(&D, R);
    return true;
}

// Opens the pair that unbindTextureAndReleaseShader closes: it keeps the current binding, binds
// the input's texture with its sampler and, for float data, starts the display program.
void ViewerGL::Implementation::bindTextureAndActivateShader(int textureIndex, bool useShader) {
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &drawTextureBinding);
    const DisplayedTexture& input = inputTextures[textureIndex];
    glBindTexture(GL_TEXTURE_2D, input.texture ? input.texture->getTexID() : 0);
    if (input.texture) bindSamplerOf(*input.texture, input.mipMapLevel);
    if (useShader) activateShaderRGB(textureIndex);
}

void ViewerGL::Implementation::bindSamplerOf(const Texture& texture, unsigned mipMapLevel) {
    // A bound sampler object overrides the texture's own wrap mode as well as its filters, so
    // textures that don't clamp to the edge keep their own parameters. An id of 0 means there are
    // no samplers to use.
    if (linearSamplerId == 0 || texture.getWrapMode() != GL_CLAMP_TO_EDGE) return;
    ViewerProjection p;
    {
        const std::lock_guard<std::mutex> lock(projectionMutex);
        p = projection;
    }
    const TextureRect& texels = texture.getTextureRect();
    RectD drawn;
    texels.toCanonical_noClipping(mipMapLevel, texels.pixelAspectRatio, &drawn);
    // The choice between minifying and magnifying is made once for the whole texture, from the
    // view and the area it covers, and not left to the driver pixel by pixel.
    const int filter = isTextureMinified(p, texels.width(), texels.height(), drawn) ? texture.getMinFilter()
                                                                                      : texture.getMagFilter();
    // For other filters no sampler is bound, and the texture's own parameters hold.
    if (filter == GL_LINEAR) glBindSampler(0, linearSamplerId);
    if (filter == GL_NEAREST) glBindSampler(0, nearestSamplerId);
}

// Fills the whole widget with one quad when each screen pixel shows exactly one texel of an 8-bit
// image. The checks come before the first GL call, so returning false leaves the state untouched
// and the caller can draw the grid instead.
bool ViewerGL::Implementation::copyToScreen(const DisplayedTexture& input, const RectD& textureRect,
                                            const RectD& inside) {
    const Texture& texture = *input.texture;
    // The copy reads the texels as they are, as the nearest filter does, and writes them as replacing by the texel
    // without blending does.
    if (!copyShader || !copyShader->isLinked() || texture.getDataType() != Texture::eDataTypeByte ||
        texture.getMagFilter() != GL_NEAREST) {
        return false;
    }
    ViewerProjection p;
    {
        const std::lock_guard<std::mutex> lock(projectionMutex);
        p = projection;
    }
    const TextureRect& texels = texture.getTextureRect();
    int x = 0, y = 0;
    // The second test also supplies x and y, the texel under the widget's lower left pixel, so it
    // has to succeed before they are used.
    if (isTextureMinified(p, texels.width(), texels.height(), textureRect) ||
        !isTextureShownTexelForPixel(p, texels.width(), texels.height(), textureRect, inside, &x, &y)) {
        return false;
    }
    // The widget's pixels from edge to edge, each pixel's centre on the centre of texel (x, y) and onwards.
    const int w = static_cast<int>(p.screenWidth), h = static_cast<int>(p.screenHeight);
    // Doubles, so that the divisions below aren't integer divisions.
    const double tw = texels.width(), th = texels.height();
    const double x1 = p.left, y1 = p.bottom, x2 = p.left + w * p.pixelWidth(), y2 = p.bottom + h * p.pixelHeight();
    // The span in the texture is exactly as many texels as the widget has pixels. With a texture
    // 2048 wide, a widget 1024 wide and x at 256, u runs from 0.125 to 0.625, one texel per pixel.
    const GLfloat u1 = static_cast<GLfloat>(x / tw), u2 = static_cast<GLfloat>((x + w) / tw);
    const GLfloat v1 = static_cast<GLfloat>(y / th), v2 = static_cast<GLfloat>((y + h) / th);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &drawTextureBinding);
    glBindTexture(GL_TEXTURE_2D, texture.getTexID());
    bindSamplerOf(texture, input.mipMapLevel);
    copyShader->bind();
    copyShader->setUniformValue("Tex", 0);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(u1, v1);
    glVertex2d(x1, y1);
    glTexCoord2f(u2, v1);
    glVertex2d(x2, y1);
    glTexCoord2f(u1, v2);
    glVertex2d(x1, y2);
    glTexCoord2f(u2, v2);
    glVertex2d(x2, y2);
    glEnd();
    copyShader->release();
    // False because the copy program is released above and rgbShader was not bound.
    unbindTextureAndReleaseShader(false);
    ++screenCopies;
    return true;
}

// The program is bound before its uniforms are set, because they go to the program in use. Tex is
// given the number of the texture unit, 0, and not a texture name.
void ViewerGL::Implementation::activateShaderRGB(int textureIndex) {
    const DisplayedTexture& input = inputTextures[textureIndex];
    rgbShader->bind();
    rgbShader->setUniformValue("Tex", 0);
    rgbShader->setUniformValue("gain", static_cast<GLfloat>(input.gain));
    rgbShader->setUniformValue("offset", static_cast<GLfloat>(input.offset));
    rgbShader->setUniformValue("gamma", static_cast<GLfloat>(input.gamma));
    rgbShader->setUniformValue("lut", displayLut);
}

void ViewerGL::Implementation::unbindTextureAndReleaseShader(bool useShader) {
    if (useShader) rgbShader->release();
    // A sampler left on unit 0 would override the parameters of the next texture there, such as
    // the repeating that the checkerboard depends on.
    if (linearSamplerId != 0) glBindSampler(0, 0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(drawTextureBinding));
}

// ---- Wipe geometry ----------------------------------------------------------------------------------------------

WipePolygonResultEnum ViewerGL::Implementation::getWipePolygon(const RectD& rect, bool sideB,
                                                               QPolygonF* polygon) const {
    // Cuts rect with the wipe line and returns the part on one side. Full and Empty are reported
    // without a polygon, so callers fill it from the rectangle or skip it; just Partial leaves
    // points in it.
    QPointF o;
    double angle;
    {
        const std::lock_guard<std::mutex> lock(wipeMutex);
        o = wipeCenter;
        angle = wipeAngle;
    }
    // The line is made far longer than the rectangle, so that for a centre in or near it the
    // segment passes right through.
    const double length = 10000. * std::max(rect.width(), rect.height());
    // n runs along the wipe line, at a right angle to wipeAngle. The cross product below is
    // positive on the side wanted, and turning n round selects the other. At angle 0, n points up
    // and side A is what lies left of the centre.
    QPointF n(length * std::cos(angle + M_PI_2), length * std::sin(angle + M_PI_2));
    if (sideB) n = -n;
    // The corners go round the rectangle in order, so the points collected below already form a
    // proper outline.
    const QPointF corners[4] = {{rect.x1, rect.y1}, {rect.x2, rect.y1}, {rect.x2, rect.y2}, {rect.x1, rect.y2}};
    double side[4];
    for (int i = 0; i < 4; ++i) side[i] = n.x() * (corners[i].y() - o.y()) - n.y() * (corners[i].x() - o.x());
    polygon->clear();
    bool allIn = true, anyIn = false;
    for (double s : side) {
        // A corner exactly on the line doesn't keep the rectangle from being Full, but isn't
        // enough to count as inside. A rectangle that just touches the line is therefore Full on
        // one side and Empty on the other.
        allIn = allIn && s >= 0.;
        anyIn = anyIn || s > 0.;
    }
    if (allIn) return eWipePolygonResultFull;
    if (!anyIn) return eWipePolygonResultEmpty;
    const QLineF line(o - n, o + n);
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        if (side[i] >= 0.) polygon->push_back(corners[i]);
        // Strictly negative: a corner on the line was added by the step above and must not come
        // again as a crossing. For a rectangle 100 by 50 from the origin with the centre at (40,
        // 25) and angle 0, side A gives (0, 0), (40, 0), (40, 50), (0, 50).
        if (side[i] * side[j] < 0.) {
            QPointF cross;
            if (QLineF(corners[i], corners[j]).intersects(line, &cross) == QLineF::BoundedIntersection) {
                polygon->push_back(cross);
            }
        }
    }
    return eWipePolygonResultPartial;
}

// Maps canonical points to texture coordinates: in a rectangle from 0 to 100, x = 40 becomes 0.4.
// r must be the rectangle of the whole texture, not the clipped image, and must not be empty,
// which drawnRectangles has checked.
void ViewerGL::Implementation::getPolygonTextureCoordinates(const QPolygonF& polygon, const RectD& r,
                                                            QPolygonF& texCoords) {
    texCoords.clear();
    for (const QPointF& point : polygon) {
        texCoords.push_back(QPointF((point.x() - r.x1) / r.width(), (point.y() - r.y1) / r.height()));
    }
}

// ---- Checkerboard -----------------------------------------------------------------------------------------------

void ViewerGL::Implementation::drawCheckerboardTexture(const RectD& rect) {
    // Draws the squares across the widget and lets the scissor cut them to rect. The pattern is
    // thus tied to the screen: its squares keep their size and place while the image is panned or
    // zoomed.
    ViewerProjection p;
    {
        const std::lock_guard<std::mutex> lock(projectionMutex);
        p = projection;
    }
    const QPointF tl(p.left, p.top());
    const QPointF br = p.hasArea() ? QPointF(p.left + (p.screenWidth - 1) * p.pixelWidth(), p.bottom + p.pixelHeight())
                                   : tl;
    const double tile = std::max(1, checkerboardTileSize);
    // The number of repeats across the widget. One repeat spans four tile sizes and holds two
    // squares: with 800 pixels and a tile size of 8, r is 25, about 32 pixels a repeat.
    const double r = p.screenWidth / (4. * tile), s = p.screenHeight / (4. * tile);
    GLint saved = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    glPushAttrib(GL_SCISSOR_BIT | GL_ENABLE_BIT);
    glEnable(GL_SCISSOR_TEST);
    const double zx = p.zoomFactor * p.zoomPixelAspectRatio;
    // The scissor box is in window pixels from the bottom left, so canonical edges are scaled by
    // the zoom, horizontally also by the pixel aspect ratio. With left at 100, x1 at 150, a zoom
    // of 2 and square pixels, it starts at pixel 100.
    glScissor(static_cast<GLint>((rect.x1 - p.left) * zx),
              static_cast<GLint>(p.screenHeight - (p.top() - rect.y1) * p.zoomFactor),
              static_cast<GLsizei>(rect.width() * zx), static_cast<GLsizei>(rect.height() * p.zoomFactor));
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, checkerboardTextureId);
    glBegin(GL_POLYGON);
    glTexCoord2d(0, 0);
    glVertex2d(tl.x(), br.y());
    glTexCoord2d(0, s);
    glVertex2d(tl.x(), tl.y());
    glTexCoord2d(r, s);
    glVertex2d(br.x(), tl.y());
    glTexCoord2d(r, 0);
    glVertex2d(br.x(), br.y());
    glEnd();
    glPopAttrib();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
}

void ViewerGL::Implementation::drawCheckerboardTexture(const QPolygonF& polygon) {
    // A scissor box can't follow a slanted wipe line, so here the polygon itself is drawn.
    ViewerProjection p;
    {
        const std::lock_guard<std::mutex> lock(projectionMutex);
        p = projection;
    }
    const QPointF tl(p.left, p.top());
    const QPointF br = p.hasArea() ? QPointF(p.left + (p.screenWidth - 1) * p.pixelWidth(), p.bottom + p.pixelHeight())
                                   : tl;
    // The texture coordinates below divide by these differences. They are zero without a visible
    // area, and also in a widget one pixel wide or high.
    if (br.x() == tl.x() || br.y() == tl.y()) return;
    const double tile = std::max(1, checkerboardTileSize);
    const double r = p.screenWidth / (4. * tile), s = p.screenHeight / (4. * tile);
    GLint saved = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, checkerboardTextureId);
    glBegin(GL_POLYGON);
    for (const QPointF& point : polygon) {
        // The same mapping from position to texture as in the version for rectangles, so the
        // squares line up whichever of the two draws them.
        glTexCoord2d((point.x() - tl.x()) * r / (br.x() - tl.x()), (point.y() - br.y()) * s / (tl.y() - br.y()));
        glVertex2d(point.x(), point.y());
    }
    glEnd();
    glPopAttrib();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
}

// ---- Overlays of the widget ------------------------------------------------------------------------------------

double ViewerGL::formatLabelX(double corner, const QString& text) const {
    ViewerProjection p;
    {
        const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
        p = _imp->projection;
    }
    const double right = p.left + p.visibleWidth();
    // A corner beyond the right edge is returned as it is, so its label stays out of view with it.
    // The negated test also catches a corner that isn't a number.
    if (width() <= 0 || !(corner <= right)) return corner;
    // The label starts at the corner; where the widget ends first, it moves left to stay whole, a few pixels in.
    const int margin = 4;
    // The text is measured in pixels and converted to canonical units. With 0 to 1920 visible on
    // 960 pixels, a text of 96 pixels plus the margin takes 200 units, so a corner at 1900 moves
    // the label to 1720.
    const double textWidth =
        (QFontMetrics(_imp->textFont).horizontalAdvance(text) + margin) * p.visibleWidth() / width();
    return std::min(corner, right - textWidth);
}

// The vertical counterpart of formatLabelX: a label at a visible corner moves down until a full
// line of text fits below the top edge, while a corner above the view keeps its position.
double ViewerGL::labelBelowTopY(double corner) const {
    ViewerProjection p;
    {
        const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
        p = _imp->projection;
    }
    const double top = p.top();
    if (height() <= 0 || !(corner <= top)) return corner;
    const double textHeight = QFontMetrics(_imp->textFont).height() * p.visibleHeight() / height();
    return std::min(corner, top - textHeight);
}

void ViewerGL::drawOverlay(unsigned int mipMapLevel) {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_BLEND);
    ViewerInstance* node = getInternalNode();
    int a = -1, b = -1;
    if (node) node->getActiveInputs(a, b);
    const ViewerCompositingOperatorEnum op = getCompositingOperator();
    // Without an operator just input A is on screen, so B's outlines are left out.
    for (int i = 0; i < (op == eViewerCompositingOperatorNone ? 1 : 2); ++i) {
        const DisplayedTexture& input = _imp->inputTextures[i];
        const RectD& f = input.format;
        renderText(formatLabelX(f.x2, _imp->formatTexts[i]), f.y1, _imp->formatTexts[i], _imp->lightTextColour,
                   _imp->textFont);
        glColor4f(_imp->formatLineColour.redF(), _imp->formatLineColour.greenF(), _imp->formatLineColour.blueF(), 1.f);
        const double x1 = std::trunc(f.x1), y1 = std::trunc(f.y1), x2 = std::trunc(f.x2), y2 = std::trunc(f.y2);
        glBegin(GL_LINES);
        // The depth of 1 lies on the limit of the -1 to 1 range that paintGL gave to glOrtho; a
        // larger one would be clipped away.
        glVertex3f(x1, y1, 1);
        glVertex3f(x2, y1, 1);
        glVertex3f(x1, y1, 1);
        glVertex3f(x1, y2, 1);
        glVertex3f(x1, y2, 1);
        glVertex3f(x2, y2, 1);
        glVertex3f(x2, y1, 1);
        glVertex3f(x2, y2, 1);
        glEnd();
        const RectD& rod = input.regionOfDefinition;
        // The region's outline is drawn for a visible, connected input, and just where it differs
        // from the format, whose lines would otherwise be drawn over.
        if (input.isVisible && (i == 0 ? a : b) != -1 && rod != f) {
            // Where the corner is in view, its text stays whole inside the widget, as the format's name does.
            renderText(formatLabelX(rod.x2, _imp->topRightTexts[i]), labelBelowTopY(rod.y2), _imp->topRightTexts[i],
                       _imp->darkTextColour, _imp->textFont);
            renderText(rod.x1, rod.y1, _imp->bottomLeftTexts[i], _imp->darkTextColour, _imp->textFont);
            glColor4f(_imp->darkTextColour.redF(), _imp->darkTextColour.greenF(), _imp->darkTextColour.blueF(), 1.f);
            // Dashes of two pixels on and two off: the pattern alternates bit by bit, and the
            // factor 2 doubles each.
            glLineStipple(2, 0xAAAA);
            glEnable(GL_LINE_STIPPLE);
            glBegin(GL_LINES);
            glVertex3f(rod.x1, rod.y1, 1);
            glVertex3f(rod.x2, rod.y1, 1);
            glVertex3f(rod.x1, rod.y1, 1);
            glVertex3f(rod.x1, rod.y2, 1);
            glVertex3f(rod.x1, rod.y2, 1);
            glVertex3f(rod.x2, rod.y2, 1);
            glVertex3f(rod.x2, rod.y1, 1);
            glVertex3f(rod.x2, rod.y2, 1);
            glEnd();
            glDisable(GL_LINE_STIPPLE);
        }
    }
    if (isUserRegionOfInterestEnabled()) drawUserRoI();
    if (op >= eViewerCompositingOperatorWipeUnder && op <= eViewerCompositingOperatorWipeOnionSkin) drawWipeControl();
    // The outlines above leave their colours behind, so the pane's overlays start from white.
    glColor4d(1., 1., 1., 1.);
    if (_imp->viewerPane) {
        // Each mipmap level halves the scale, so level 2 gives 0.25. The cap at 20 keeps the shift
        // within an int.
        const double scale = 1. / (1 << std::min(mipMapLevel, 20u));
        _imp->viewerPane->drawOverlays(getCurrentlyDisplayedTime(), RenderScale(scale, scale));
    }
    if (_imp->pickerState == ePickerStatePoint) drawPickerPixel();
    if (_imp->pickerState == ePickerStateRectangle) drawPickerRectangle();
    glPopAttrib();
    // After the pop, so the message doesn't depend on the state set up for the overlays.
    if (_imp->persistentMessageVisible) drawPersistentMessage();
}

void ViewerGL::drawUserRoI() {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_BLEND);
    glColor4f(0.9f, 0.9f, 0.9f, 1.f);
    double px, py;
    // Multiplying by the canonical size of a screen pixel keeps the marks and handles the same
    // size on screen at every zoom.
    getPixelScale(px, py);
    RectD r;
    bool stipple;
    {
        const std::lock_guard<std::mutex> lock(_imp->userRoIMutex);
        stipple = _imp->buildNewUserRoIOnPress;
        // While a region is being built, or is about to be by the next press, the unfinished
        // rectangle is shown in place of the one in force. The dashed outline marks just the
        // waiting state.
        r = _imp->pointerState == ePointerStateBuildingRoI || stipple ? _imp->userRoIBeingBuilt : _imp->userRoI;
    }
    if (stipple) {
        glLineStipple(2, 0xAAAA);
        glEnable(GL_LINE_STIPPLE);
    }
    glBegin(GL_LINE_LOOP);
    glVertex2d(r.x1, r.y1);
    glVertex2d(r.x1, r.y2);
    glVertex2d(r.x2, r.y2);
    glVertex2d(r.x2, r.y1);
    glEnd();
    const double mx = (r.x1 + r.x2) / 2., my = (r.y1 + r.y2) / 2.;
    // Short lines stick out 15 pixels from the middle of each side, and a cross marks the centre.
    glBegin(GL_LINES);
    glVertex2d(r.x1, my);
    glVertex2d(r.x1 - 15 * px, my);
    glVertex2d(r.x2, my);
    glVertex2d(r.x2 + 15 * px, my);
    glVertex2d(mx, r.y2);
    glVertex2d(mx, r.y2 + 15 * py);
    glVertex2d(mx, r.y1);
    glVertex2d(mx, r.y1 - 15 * py);
    glVertex2d(mx, my - 15 * py);
    glVertex2d(mx, my + 15 * py);
    glVertex2d(mx - 15 * px, my);
    glVertex2d(mx + 15 * px, my);
    glEnd();
    const double k = 4 * px;
    // The handles are squares of 8 pixels at the middles of the sides, the centre and the corners.
    const QPointF handles[9] = {{r.x1, my}, {mx, r.y2}, {r.x2, my}, {mx, r.y1}, {mx, my},
                                {r.x1, r.y2}, {r.x2, r.y2}, {r.x2, r.y1}, {r.x1, r.y1}};
    glBegin(GL_QUADS);
    for (const QPointF& h : handles) {
        glVertex2d(h.x() - k, h.y() - k);
        glVertex2d(h.x() - k, h.y() + k);
        glVertex2d(h.x() + k, h.y() + k);
        glVertex2d(h.x() + k, h.y() - k);
    }
    glEnd();
    if (stipple) glDisable(GL_LINE_STIPPLE);
    glPopAttrib();
}

void ViewerGL::drawWipeControl() {
    QPointF o;
    double theta, m;
    {
        const std::lock_guard<std::mutex> lock(_imp->wipeMutex);
        o = _imp->wipeCenter;
        theta = _imp->wipeAngle;
        m = _imp->wipeMixAmount;
    }
    double px, py;
    getPixelScale(px, py);
    // Where the mix handle stands on its arc: a mix of 0 is at 67.5 degrees from the bar, 0.5 at
    // 45 and 1 at 22.5. isNearbyWipeMixHandle uses the same formula, so the two must change
    // together.
    const double mu = theta + 3 * M_PI / 8 - m * M_PI / 4;
    const QPointF M = o + QPointF(50 * px * std::cos(mu), 50 * py * std::sin(mu));
    // The bar p0 to p1 points along the wipe angle, 30 pixels back and 70 ahead; q0 to q1 lies on
    // the wipe line itself. The 70 is also the reach of isNearbyWipeRotateBar.
    const QPointF p0 = o - QPointF(30 * px * std::cos(theta), 30 * py * std::sin(theta));
    const QPointF p1 = o + QPointF(70 * px * std::cos(theta), 70 * py * std::sin(theta));
    const QPointF q0 = o - QPointF(50 * px * std::cos(theta + M_PI_2), 50 * py * std::sin(theta + M_PI_2));
    const QPointF q1 = o + QPointF(50 * px * std::cos(theta + M_PI_2), 50 * py * std::sin(theta + M_PI_2));
    const WipeHoverEnum hover = _imp->wipeHover;
    const PointerStateEnum state = _imp->pointerState;
    // The handle lights up when hovered, unless a rotation is under way, and stays lit during its
    // own drag after the pointer has left it.
    const bool mixHighlighted = (hover == eWipeHoverMixHandle && state != ePointerStateWipeRotate) ||
                                (hover != eWipeHoverMixHandle && state == ePointerStateWipeMix);
    const double s = _imp->shadowOffset.x();
    glPushAttrib(GL_HINT_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_LINE_BIT | GL_CURRENT_BIT |
                 GL_POINT_BIT);
    for (int pass = 0; pass < 2; ++pass) {
        const bool shadow = pass == 0;
        const float g = shadow ? 0.f : 0.8f;
        // The shadow one screen pixel right of and below the handle, the handle where its hit tests take it.
        glMatrixMode(GL_PROJECTION);
        // The second pass moves back by what the first moved, so the projection ends as it began.
        // The attribute pop restores the matrix mode but not the matrices, so the two passes have
        // to stay a pair.
        glTranslated(shadow ? s : -s, shadow ? -s : s, 0);
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_LINE_SMOOTH);
        glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
        glLineWidth(1.5f);
        glColor4f(g, g, g, 1.f);
        glBegin(GL_LINES);
        glVertex2d(p0.x(), p0.y());
        glVertex2d(p1.x(), p1.y());
        glVertex2d(q0.x(), q0.y());
        glVertex2d(q1.x(), q1.y());
        glVertex2d(o.x(), o.y());
        glVertex2d(M.x(), M.y());
        glEnd();
        glLineWidth(1.f);
        if (hover == eWipeHoverRotateBar || state == ePointerStateWipeRotate) {
            if (shadow) glColor4f(0, 0, 0, 1);
            else glColor4f(0, 1, 0, 1);
            glPushMatrix();
            // In this frame the origin lies 50 pixels along the bar with x pointing outwards, so
            // the arrows are given as if the wipe angle were 0.
            glTranslated(o.x(), o.y(), 0);
            glRotatef(static_cast<GLfloat>(theta * 180. / M_PI), 0, 0, 1);
            glTranslated(50 * px, 0, 0);
            glBegin(GL_TRIANGLES);
            glVertex2d(0, 10 * py);
            glVertex2d(5 * px, 0);
            glVertex2d(0, -10 * py);
            glEnd();
            glBegin(GL_LINES);
            glVertex2d(0, 10 * py);
            glVertex2d(0, 10 * py - 5 * px);
            glVertex2d(0, 10 * py);
            glVertex2d(4 * px, 7 * py);
            glVertex2d(0, -10 * py);
            glVertex2d(0, -5 * py);
            glVertex2d(0, -10 * py);
            glVertex2d(4 * px, -7 * py);
            glEnd();
            glPopMatrix();
            glColor4f(g, g, g, 1.f);
        }
        glPointSize(5.f);
        glEnable(GL_POINT_SMOOTH);
        glBegin(GL_POINTS);
        glVertex2d(o.x(), o.y());
        // Colour is taken at each vertex, so changing it between the two points tints the mix
        // handle and leaves the centre grey.
        if (mixHighlighted) {
            if (shadow) glColor4f(0, 0, 0, 1);
            else glColor4f(0, 1, 0, 1);
        }
        glVertex2d(M.x(), M.y());
        glEnd();
        glPointSize(1.f);
        // The arc spans exactly the range that the mix handle can travel.
        _imp->drawArcOfCircle(o, 50 * px, 50 * py, theta + M_PI / 8, theta + 3 * M_PI / 8);
    }
    glPopAttrib();
}

// Draws the arc as separate dots. At a radius of 50 pixels, a step of 0.01 radians moves half a
// pixel, so they run together into a line. The radii differ where a screen pixel isn't square in
// canonical units.
void ViewerGL::Implementation::drawArcOfCircle(const QPointF& centre, double rx, double ry, double a0, double a1) {
    glPushAttrib(GL_CURRENT_BIT);
    if (wipeHover == eWipeHoverMixHandle || pointerState == ePointerStateWipeMix) glColor3f(0, 1, 0);
    glBegin(GL_POINTS);
    for (double a = a0; a <= a1; a += 0.01) glVertex2d(centre.x() + rx * std::cos(a), centre.y() + ry * std::sin(a));
    glEnd();
    glPopAttrib();
}

void ViewerGL::drawPickerRectangle() {
    glPushAttrib(GL_CURRENT_BIT);
    glColor3f(0.9f, 0.7f, 0.f);
    const QRectF& r = _imp->pickerRectangle;
    glBegin(GL_LINE_LOOP);
    glVertex2d(r.x(), r.y() + r.height());
    glVertex2d(r.x(), r.y());
    glVertex2d(r.x() + r.width(), r.y());
    glVertex2d(r.x() + r.width(), r.y() + r.height());
    glEnd();
    glPopAttrib();
}

void ViewerGL::drawPickerPixel() {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_POINT_BIT | GL_CURRENT_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_POINT_SMOOTH);
    // Point size is in screen pixels, so using the zoom factor makes the dot as large as one
    // canonical unit: 8 pixels at a zoom of 8. Smooth points fade out through alpha, which is why
    // blending is on.
    glPointSize(static_cast<GLfloat>(getZoomFactor()));
    glColor3f(0.9f, 0.7f, 0.f);
    glBegin(GL_POINTS);
    glVertex2d(_imp->lastPickerPosition.x(), _imp->lastPickerPosition.y());
    glEnd();
    glPopAttrib();
}

void ViewerGL::Implementation::refreshSelectionRectangle(const QPointF& pos) {
    // Normalises the drag, so the size isn't negative whichever way the pointer went: an anchor at
    // (10, 20) and a position of (4, 30) give the corner (4, 20), 6 wide and 10 high.
    selectionRectangle = QRectF(std::min(selectionAnchor.x(), pos.x()), std::min(selectionAnchor.y(), pos.y()),
                                std::abs(pos.x() - selectionAnchor.x()), std::abs(pos.y() - selectionAnchor.y()));
}

void ViewerGL::Implementation::drawSelectionRectangle() {
    glPushAttrib(GL_HINT_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    glColor4f(0.5f, 0.8f, 1.f, 0.4f);
    const QRectF& r = selectionRectangle;
    // The corners in order round the rectangle, used twice: for the translucent filling and for
    // the outline over it.
    const QPointF points[4] = {{r.x(), r.y() + r.height()}, {r.x(), r.y()}, {r.x() + r.width(), r.y()},
                               {r.x() + r.width(), r.y() + r.height()}};
    glBegin(GL_POLYGON);
    for (const QPointF& point : points) glVertex2d(point.x(), point.y());
    glEnd();
    glLineWidth(1.5f);
    glBegin(GL_LINE_LOOP);
    for (const QPointF& point : points) glVertex2d(point.x(), point.y());
    glEnd();
    glPopAttrib();
}

// ---- Hit tests of the wipe handle ------------------------------------------------------------------------------

bool ViewerGL::Implementation::isNearbyWipeCenter(const QPointF& pos, double a, double b) const {
    const std::lock_guard<std::mutex> lock(wipeMutex);
    // a and b stand for the canonical size of a screen pixel in x and y, as px and py do in the
    // drawing, so the target is 8 pixels to each side.
    return std::abs(pos.x() - wipeCenter.x()) <= 8 * a && std::abs(pos.y() - wipeCenter.y()) <= 8 * b;
}

bool ViewerGL::Implementation::isNearbyWipeMixHandle(const QPointF& pos, double a, double b) const {
    const std::lock_guard<std::mutex> lock(wipeMutex);
    const double mu = wipeAngle + 3 * M_PI / 8 - wipeMixAmount * M_PI / 4;
    const QPointF M = wipeCenter + QPointF(50 * a * std::cos(mu), 50 * b * std::sin(mu));
    return std::abs(pos.x() - M.x()) <= 8 * a && std::abs(pos.y() - M.y()) <= 8 * b;
}

bool ViewerGL::Implementation::isNearbyWipeRotateBar(const QPointF& pos, double a, double b) const {
    const std::lock_guard<std::mutex> lock(wipeMutex);
    const QPointF o = wipeCenter;
    const QPointF e = o + QPointF(70 * a * std::cos(wipeAngle), 70 * b * std::sin(wipeAngle));
    // The box runs from the centre to the tip of the bar, with 8 pixels around it. It also rules
    // out the far side of the centre, where the angle test below would match again.
    const double minX = std::min(o.x(), e.x()) - 8 * a, maxX = std::max(o.x(), e.x()) + 8 * a;
    const double minY = std::min(o.y(), e.y()) - 8 * b, maxY = std::max(o.y(), e.y()) + 8 * b;
    if (pos.x() < minX || pos.x() > maxX || pos.y() < minY || pos.y() > maxY) return false;
    const QPointF bar = e - o, toPos = pos - o;
    const double barLength = std::hypot(bar.x(), bar.y()), posLength = std::hypot(toPos.x(), toPos.y());
    // Exactly on the centre there is no direction to compare, and the divisions below would be by
    // zero.
    if (barLength == 0. || posLength == 0.) return false;
    // The cross product of two unit vectors is the sine of the angle between them, so a hit is
    // within about 5.7 degrees of the bar. At angle 0 with a and b of 1, (50, 4) gives 0.08 and
    // hits, while (50, 6) gives 0.12 and misses.
    const double cross = (toPos.x() / posLength) * (bar.y() / barLength) - (toPos.y() / posLength) * (bar.x() / barLength);
    return std::abs(cross) < 0.1;
}

}  // namespace Ombrix
