// OpenGL first: Qt's widget header brings the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include <QCursor>
#include <cmath>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/gl/Texture.h"
#include "engine/effect/EffectInstance.h"
#include "engine/image/Image.h"
#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/overlays/Histogram.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/overlays/InfoViewerWidget.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerGLPrivate.h"
#include "gui/viewer/ViewerPicking.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/window/Gui.h"

// The colour pickers of the viewer: what the info bars show under the pointer and what a pick click reads.

namespace Ombrix {

namespace {

bool linearPickers() { return appPTR && appPTR->getCurrentSettings()->getColorPickerLinear(); }

/// The window that a pick of this pane's image goes to: none for a file dialog's preview, whose image is a file's and
/// none of the project's, so that its colours reach no parameter, overlay or histogram.
Gui* pickTarget(const ViewerTab* pane) {
    return pane && !pane->isFileDialogViewer() ? pane->getGui() : nullptr;
}

/// Hands a picked colour to the overlays of the nodes whose panels are open.
void setOverlaysPickerColor(Gui* gui, const PickedColour& colour, bool setColor, bool hasColor) {
    if (!gui) return;
    for (DockablePanel* panel : gui->getVisiblePanels()) {
        auto* settings = dynamic_cast<NodeSettingsPanel*>(panel);
        const NodeGuiPtr item = settings ? settings->getNodeGui() : nullptr;
        const NodePtr node = item ? item->getNode() : nullptr;
        if (const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr)
            effect->setInteractColourPicker_public(colour, setColor, hasColor);
    }
}

void showOnInfoBar(InfoViewerWidget* info, const PickedPixel& p) {
    if (!info) return;
    info->setColorApproximated(p.mipMapLevel > 0);
    info->setColorValid(true);
    if (!info->colorVisible()) info->showColorInfo();
    info->setColor(p.r, p.g, p.b, p.a);
}

/// Marks the picked colour of input `textureIndex` of `viewer` on the histograms that follow that input of that viewer;
/// null hides it. A histogram of another viewer's image has no colour of this one to show.
void setHistogramsPicker(Gui* gui, const ViewerGL* viewer, int textureIndex, const PickedPixel* p) {
    if (!gui) return;
    for (PanelWidget* panel : gui->getHistograms()) {
        auto* histogram = dynamic_cast<Histogram*>(panel);
        if (!histogram || histogram->getViewerTextureInputDisplayed() != textureIndex) continue;
        if (!histogram->followsViewer(viewer)) continue;
        if (p) {
            histogram->setViewerCursor({p->r, p->g, p->b, p->a});
        } else {
            histogram->hideViewerCursor();
        }
    }
}

/// Marks the pick of input `textureIndex` as failed on its info bar and histograms, and for input A on the overlays.
void clearPick(Gui* gui, const ViewerGL* viewer, InfoViewerWidget* info, int textureIndex) {
    if (info) info->setColorValid(false);
    setHistogramsPicker(gui, viewer, textureIndex, nullptr);
    if (textureIndex == 0) setOverlaysPickerColor(gui, PickedColour(), false, false);
}

/// Shows a pick click's colour of input `textureIndex` on its info bar and histograms; input A's colour also goes to
/// the overlays and to the colour parameters whose picker button is on.
void publishPick(Gui* gui, const ViewerGL* viewer, InfoViewerWidget* info, int textureIndex, const PickedPixel& p) {
    showOnInfoBar(info, p);
    setHistogramsPicker(gui, viewer, textureIndex, &p);
    if (textureIndex != 0) return;
    if (gui) gui->setColorPickersColor(p.r, p.g, p.b, p.a);
    setOverlaysPickerColor(gui, {p.r, p.g, p.b, p.a}, true, true);
}

bool inside(const RectD& r, const QPointF& p) { return p.x() >= r.x1 && p.x() < r.x2 && p.y() >= r.y1 && p.y() < r.y2; }

}  // namespace

void hideHistogramsPicker(Gui* gui, const ViewerGL* viewer, int textureIndex) {
    setHistogramsPicker(gui, viewer, textureIndex, nullptr);
}

void forgetPickedColour(Gui* gui, const ViewerGL* viewer, InfoViewerWidget* info, int textureIndex) {
    clearPick(gui, viewer, info, textureIndex);
}

/// The colour of input `textureIndex` at canonical (x, y), or its mean over `rect` when given.
static bool colourAt(ViewerGL* viewer, ViewerGL::Implementation& imp, int textureIndex, const QPointF& at,
                     const RectD* rect, bool forceLinear, PickedPixel* out) {
    const DisplayedTexture* input = imp.input(textureIndex);
    ViewerInstance* node = viewer->getInternalNode();
    if (!input || !node) return false;
    if (const NodePtr owner = node->getNode(); owner && !owner->isActivated()) return false;
    ImagePtr image;
    {
        // The images of an input that is not shown stay for its next showing, but nothing on screen has their colours.
        // The level is that of the image shown: a zoom's own level may keep an image of an earlier render, which a
        // paused viewer, or one whose render for the zoom has not come yet, does not show.
        const std::lock_guard<std::mutex> lock(imp.lastRenderedImageMutex);
        if (input->isVisible) image = imageClosestToLevel(input->lastRenderedImages, input->mipMapLevel);
    }
    if (!image) return false;
    ViewerColorSpaceEnum source = eViewerColorSpaceLinear;
    Gui* gui = imp.viewerPane ? imp.viewerPane->getGui() : nullptr;
    if (gui && gui->getApp()) source = gui->getApp()->getDefaultColorSpaceForBitDepth(image->getBitDepth());
    const auto display = static_cast<ViewerColorSpaceEnum>(imp.displayLut);
    const PickerTables tables = pickerTables(source, display, forceLinear, image->getComponents().isColorPlane());
    return rect ? pickImageRectMean(*image, *rect, tables, forceLinear, out)
                : pickImagePixel(*image, at.x(), at.y(), tables, forceLinear, out);
}

void ViewerGL::setParametricParamsPickerColor(const PickedColour& colour, bool setColor, bool hasColor) {
    setOverlaysPickerColor(pickTarget(_imp->viewerPane), colour, setColor, hasColor);
}

void ViewerGL::updateColorPicker(int textureIndex, int x, int y) {
    ViewerTab* pane = _imp->viewerPane;
    Gui* window = pane ? pane->getGui() : nullptr;
    // The pane's own info bar shows the colour under the pointer in any viewer, a file dialog's preview included;
    // only the project's viewers hand it on to the histograms and the overlays.
    Gui* gui = pickTarget(pane);
    const DisplayedTexture* input = _imp->input(textureIndex);
    if (_imp->pickerState != ePickerStateInactive || !window || !input) return;
    if (window->getApp() && window->getApp()->isGuiFrozen()) return;
    InfoViewerWidget* info = _imp->infoViewers[textureIndex];
    if (!_imp->inputTextures[0].isVisible && !_imp->inputTextures[1].isVisible) {
        if (info && info->colorVisible()) info->hideColorInfo();
        setHistogramsPicker(gui, this, textureIndex, nullptr);
        if (textureIndex == 0) setOverlaysPickerColor(gui, PickedColour(), false, false);
        return;
    }
    // Without a position, the pointer's place: over the master viewer when the viewers are synchronised, since
    // they all show what lies under it.
    const ViewerGL* from = this;
    if ((x == INT_MAX || y == INT_MAX) && pane->isViewersSynchroEnabled()) {
        if (ViewerTab* master = window->getMasterSyncViewer(); master && master->getViewer()) from = master->getViewer();
    }
    const QPoint widgetPos = x == INT_MAX || y == INT_MAX ? from->mapFromGlobal(QCursor::pos()) : QPoint(x, y);
    const QPointF canonical = from->toZoomCoordinates(QPointF(widgetPos));
    PickedPixel p;
    const bool inWidget = widgetPos.x() >= 0 && widgetPos.x() < from->width() && widgetPos.y() >= 0 &&
                          widgetPos.y() < from->height();
    const bool allowed = inWidget && inside(input->regionOfDefinition, canonical) &&
                         (!isClippingImageToFormat() || inside(input->format, canonical));
    if (!allowed || !colourAt(this, *_imp, textureIndex, canonical, nullptr, linearPickers(), &p)) {
        clearPick(gui, this, info, textureIndex);
        return;
    }
    showOnInfoBar(info, p);
    setHistogramsPicker(gui, this, textureIndex, &p);
    if (textureIndex == 0) setOverlaysPickerColor(gui, {p.r, p.g, p.b, p.a}, true, true);
}

void ViewerGL::updateInfoWidgetColorPicker(const QPointF& canonical, const QPoint& widgetPos) {
    ViewerTab* pane = _imp->viewerPane;
    Gui* gui = pane ? pane->getGui() : nullptr;
    if (!gui) return;
    const GuiAppInstancePtr app = gui->getApp();
    if (app) {
        NodePtr strokeNode;
        RotoStrokeItemPtr stroke;
        bool painting = false;
        app->getActiveRotoDrawingStroke(&strokeNode, &stroke, &painting);
        // Only while the pen is down: the stroke it drew stays remembered after it is lifted.
        if (painting) return;
        if (app->isGuiFrozen()) return;
    }
    for (int i = 0; i < 2; ++i) {
        const DisplayedTexture& input = _imp->inputTextures[i];
        InfoViewerWidget* info = _imp->infoViewers[i];
        const bool inWidget = widgetPos.x() >= 0 && widgetPos.x() < width() && widgetPos.y() >= 0 &&
                              widgetPos.y() < height();
        const bool in = input.isVisible && inside(input.regionOfDefinition, canonical) && inWidget &&
                        (!isClippingImageToFormat() || inside(input.format, canonical));
        if (!in) {
            if (info && info->colorVisible() && _imp->pickerState == ePickerStateInactive) info->hideColorInfo();
            // Off the image the histograms lose the colour too, else they keep marking the last one passed over.
            setHistogramsPicker(gui, this, i, nullptr);
            if (i == 0 && _imp->pickerState == ePickerStateInactive)
                setOverlaysPickerColor(gui, PickedColour(), false, false);
        } else {
            if (_imp->pickerState == ePickerStateInactive) {
                updateColorPicker(i, widgetPos.x(), widgetPos.y());
            } else if (info && !info->colorVisible()) {
                info->showColorInfo();
            }
            if (i == 0) setOverlaysPickerColor(gui, PickedColour(), false, true);
        }
        const double par = input.pixelAspectRatio > 0 ? input.pixelAspectRatio : 1.;
        if (info)
            info->setMousePos(QPoint(static_cast<int>(std::floor(canonical.x() / par)),
                                     static_cast<int>(std::floor(canonical.y()))));
    }
}

bool ViewerGL::pickColor(double x, double y, bool pickInput) {
    ViewerTab* pane = _imp->viewerPane;
    // Synchronised panes pick at the same place.
    if (pane && pane->isViewersSynchroEnabled() && pane->getGui()) {
        for (ViewerTab* other : pane->getGui()->getViewersList()) {
            if (other != pane && other->getViewer()) other->getViewer()->pickColorInternal(x, y, pickInput);
        }
    }
    return pickColorInternal(x, y, pickInput);
}

bool ViewerGL::pickColorInternal(double x, double y, bool /*pickInput*/) {
    ViewerTab* pane = _imp->viewerPane;
    Gui* gui = pickTarget(pane);
    bool found = false;
    const QPointF canonical = toZoomCoordinates(QPointF(x, y));
    _imp->lastPickerPosition = canonical;
    const bool forceLinear = linearPickers();
    for (int i = 0; i < 2; ++i) {
        PickedPixel p;
        InfoViewerWidget* info = _imp->infoViewers[i];
        if (colourAt(this, *_imp, i, canonical, nullptr, forceLinear, &p)) {
            found = true;
            publishPick(gui, this, info, i, p);
        } else {
            clearPick(gui, this, info, i);
        }
    }
    return found;
}

void ViewerGL::updateRectangleColorPicker() {
    ViewerTab* pane = _imp->viewerPane;
    Gui* gui = pane ? pane->getGui() : nullptr;
    // Synchronised panes average the same rectangle; this one last, so that the colour parameters and overlays
    // waiting for the pick take the colour of the image the rectangle was dragged over, as a point pick does.
    if (gui && pane->isViewersSynchroEnabled()) {
        for (ViewerTab* other : gui->getViewersList()) {
            ViewerGL* viewer = other->getViewer();
            if (!viewer || viewer == this) continue;
            viewer->_imp->pickerRectangle = _imp->pickerRectangle;
            viewer->updateRectangleColorPickerInternal();
        }
    }
    updateRectangleColorPickerInternal();
}

void ViewerGL::updateRectangleColorPickerInternal() {
    ViewerTab* pane = _imp->viewerPane;
    Gui* gui = pickTarget(pane);
    const QRectF& r = _imp->pickerRectangle;
    const RectD rect(std::min(r.x(), r.x() + r.width()), std::min(r.y(), r.y() + r.height()),
                     std::max(r.x(), r.x() + r.width()), std::max(r.y(), r.y() + r.height()));
    const bool forceLinear = linearPickers();
    for (int i = 0; i < 2; ++i) {
        PickedPixel p;
        InfoViewerWidget* info = _imp->infoViewers[i];
        if (colourAt(this, *_imp, i, QPointF(), &rect, forceLinear, &p)) {
            publishPick(gui, this, info, i, p);
        } else {
            clearPick(gui, this, info, i);
        }
    }
}

bool ViewerGL::getTextureColorAt(int x, int y, double* r, double* g, double* b, double* a) {
    *r = *g = *b = *a = 0;
    if (!_imp->glReady()) return false;
    makeCurrent();
    const DisplayedTexture& A = _imp->inputTextures[0];
    const DisplayedTexture& B = _imp->inputTextures[1];
    const std::shared_ptr<Texture> texture = A.texture ? A.texture : B.texture;
    if (!texture) return false;
    const QPointF w = toWidgetCoordinates(QPointF(x, y));
    // Rows count from the bottom in OpenGL: the widget's row wy is row height - 1 - wy.
    const int wx = static_cast<int>(w.x()), wy = height() - 1 - static_cast<int>(w.y());
    if (wx < 0 || wy < 0 || wx >= width() || wy >= height()) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (texture->getDataType() == Texture::eDataTypeFloat) {
        GLfloat pixel[4] = {0, 0, 0, 0};
        glReadPixels(wx, wy, 1, 1, GL_RGBA, GL_FLOAT, pixel);
        *r = pixel[0], *g = pixel[1], *b = pixel[2], *a = pixel[3];
    } else if (texture->getDataType() == Texture::eDataTypeByte) {
        GLuint pixel = 0;
        glReadPixels(wx, wy, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
        *r = ((pixel >> 16) & 0xff) / 255.;
        *g = ((pixel >> 8) & 0xff) / 255.;
        *b = (pixel & 0xff) / 255.;
        *a = ((pixel >> 24) & 0xff) / 255.;
    } else {
        return false;
    }
    return true;
}

void ViewerGL::clearLastRenderedTexture() { clearLastRenderedImage(); }

}  // namespace Ombrix
