// OpenGL first: Qt's headers bring the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include "gui/overlays/Histogram.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "engine/app/AppManager.h"
#include "engine/effect/EffectInstance.h"
#include "engine/image/Image.h"
#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/overlays/HistogramPrivate.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/Menu.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

constexpr double kZoomMin = 0.000001;
constexpr double kZoomMax = 1000000.;
// Zoom factor per wheel unit: a usual notch of 120 gives 1.00152^120, about 1.2, and one of -120
// gives about 0.83.
constexpr double kZoomBase = 1.00152;

/// How a viewer is listed among the targets: by its node's script name, after the names of the groups it lies in, so
/// that a viewer inside a group is told from one of the same name beside it.
QString targetTitleOf(ViewerTab* tab) {
    ViewerInstance* instance = tab ? tab->getInternalNode() : nullptr;
    const NodePtr node = instance ? instance->getNode() : NodePtr();
    return node ? QString::fromStdString(node->getFullyQualifiedName()) : QString();
}

/// Whether the pane shows a live viewer of the project: a file dialog's preview shows a file of its own.
bool isActivated(ViewerTab* tab) {
    ViewerInstance* instance = tab ? tab->getInternalNode() : nullptr;
    const NodePtr node = instance ? instance->getNode() : NodePtr();
    return node && node->isActivated() && node->isPartOfProject();
}

// Null for a group not made yet: the target group does not exist until populateViewersChoices()
// first runs.
QAction* checkedAction(QActionGroup* group) {
    return group ? group->checkedAction() : nullptr;
}

}  // namespace

// Maps a panel value to its bin, or to -1 when there is none. Bins are half-open: with the range 0
// to 1 and 256 bins, 0.5 gives 128, while 1 gives 256 and is rejected.
int histogramBinOf(double x, double rangeMin, double rangeMax, unsigned binCount) {
    // Written as a negated comparison so that a NaN limit fails too, as an empty or reversed range
    // does.
    if (!(rangeMax > rangeMin) || binCount == 0 || !std::isfinite(x)) return -1;
    const double bin = (x - rangeMin) * binCount / (rangeMax - rangeMin);
    // Tested before the cast, which truncates towards zero: a bin of -0.3 would otherwise become
    // 0.
    if (bin < 0 || bin >= binCount) return -1;
    return static_cast<int>(bin);
}

double limitZoomScale(double value, double scale) {
    return limitZoomStep(value, scale, kZoomMin, kZoomMax);
}

// Tries the active viewer, then the one last selected in the node graph, then the first live
// project viewer in the window's list; null when all fail.
ViewerTab* histogramCurrentViewer(Gui* gui) {
    if (!gui) return nullptr;
    if (ViewerTab* active = gui->getActiveViewer()) return active;
    if (NodeGraph* graph = gui->getNodeGraph()) {
        if (ViewerTab* selected = graph->getLastSelectedViewer()) return selected;
    }
    for (ViewerTab* viewer : gui->getViewersList()) {
        if (isActivated(viewer)) return viewer;
    }
    return nullptr;
}

HistogramPrivate::HistogramPrivate(Histogram* w) : widget(w) {
    font = QFont(appPTR ? appPTR->getAppFont() : QString(), appPTR ? appPTR->getAppFontSize() : 11);
}

// The data of the checked action decides: 0 or no checked action follows nothing, 1 follows the
// current viewer whichever it is now, and 2 or more points into targetPanes, so 3 is
// targetPanes[1].
ViewerTab* HistogramPrivate::targetViewer() const {
    QAction* target = checkedAction(viewerTargetGroup);
    const int index = target ? target->data().toInt() : 0;
    Gui* gui = widget->getGui();
    if (index == 0 || !gui) return nullptr;
    if (index == 1) return histogramCurrentViewer(gui);
    // The pane that the action was made for, renamed or not; by its name only once that pane is gone.
    const int listed = index - 2;
    // targetPanes holds guarded pointers, so a destroyed pane reads as null and the search by
    // title runs.
    if (listed < static_cast<int>(targetPanes.size()) && targetPanes[listed]) return targetPanes[listed];
    const QString name = target->text();
    for (ViewerTab* tab : gui->getViewersList()) {
        if (targetTitleOf(tab) == name) return tab;
    }
    return nullptr;
}

// Gives null for the first two entries as well: data 0 and 1 become -2 and -1, and neither is a
// listed pane.
ViewerTab* HistogramPrivate::paneOf(const QAction* action) const {
    const int listed = action ? action->data().toInt() - 2 : -1;
    return listed >= 0 && listed < static_cast<int>(targetPanes.size()) ? targetPanes[listed].data() : nullptr;
}

// Picks the image to measure and sets `rect` to the pixels to count: the full bounds with "Full
// image" checked, else the part that the viewer displays. Gives null and a default rectangle when
// no viewer is followed or its input is hidden.
ImagePtr HistogramPrivate::getHistogramImage(RectI* rect) const {
    *rect = RectI();
    ViewerTab* tab = targetViewer();
    ViewerGL* viewer = tab ? tab->getViewer() : nullptr;
    if (!viewer) return nullptr;
    QAction* input = checkedAction(viewerInputGroup);
    const int textureIndex = input ? input->data().toInt() : 0;
    // An input that shows nothing keeps its last images, which are no longer what the viewer shows.
    if (!viewer->isInputVisible(textureIndex)) return nullptr;
    // The level of the image shown: the zoom's own level may keep an image of an earlier render, which a paused
    // viewer, or one whose render for the zoom has not come yet, does not show.
    const unsigned level = viewer->getDisplayedMipMapLevel(textureIndex);
    ImagePtr image = viewer->getLastRenderedImageByMipMapLevel(textureIndex, level);
    if (fullImageAction->isChecked()) {
        if (image) *rect = image->getBounds();
    } else {
        const RectI bounds = image ? image->getBounds() : RectI();
        const double par = image ? image->getPixelAspectRatio() : 1.;
        const unsigned imageLevel = image ? image->getMipMapLevel() : 0;
        *rect = viewer->getImageRectangleDisplayed(bounds, par, imageLevel);
    }
    return image;
}

// Rebuilds the texts for the panel position `x`. The old value texts are cleared first, so outside
// the measured range just the x text remains.
void HistogramPrivate::updatePicker(double x) {
    pickerXText = QStringLiteral("x=") + QString::number(x, 'f', 6);
    for (QString& text : pickerValueTexts) text.clear();
    const int bin = histogramBinOf(x, rangeMin, rangeMax, binCount);
    if (bin < 0) return;
    auto valueOf = [bin](const std::vector<float>& h) {
        return bin < static_cast<int>(h.size()) ? h[bin] : 0.f;
    };
    auto number = [](float v) { return QString::number(v, 'g', 6); };
    // The modes are the indices of the display menu. A single-channel mode keeps its bins in
    // histograms[0], but green and blue write to text slots 1 and 2, the slots they have in RGB
    // mode.
    switch (displayMode) {
        case 1:
            pickerValueTexts[0] = QStringLiteral("a=") + number(valueOf(histograms[0]));
            break;
        case 2:
            pickerValueTexts[0] = QStringLiteral("y=") + number(valueOf(histograms[0]));
            break;
        case 3:
            pickerValueTexts[0] = QStringLiteral("r=") + number(valueOf(histograms[0]));
            break;
        case 4:
            pickerValueTexts[1] = QStringLiteral("g=") + number(valueOf(histograms[0]));
            break;
        case 5:
            pickerValueTexts[2] = QStringLiteral("b=") + number(valueOf(histograms[0]));
            break;
        default:
            pickerValueTexts[0] = QStringLiteral("r=") + number(valueOf(histograms[0]));
            pickerValueTexts[1] = QStringLiteral("g=") + number(valueOf(histograms[1]));
            pickerValueTexts[2] = QStringLiteral("b=") + number(valueOf(histograms[2]));
            break;
    }
}

Histogram::Histogram(Gui* gui, QOpenGLWidget* /*shareWidget*/)
    : QOpenGLWidget(gui), PanelWidget(this, gui), _imp(std::make_unique<HistogramPrivate>(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Moves arrive without a button held, so the picker texts follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // Queued, so that the slot runs in the panel's own thread even though a worker produces the
    // result.
    connect(&_imp->histogramThread, &HistogramCPU::histogramProduced, this, &Histogram::onCPUHistogramComputed,
            Qt::QueuedConnection);

    HistogramPrivate& d = *_imp;
    d.contextMenu = new Menu(this);
    d.viewerTargetMenu = new Menu(QCoreApplication::translate("Histogram", "Viewer target"), d.contextMenu);
    d.contextMenu->addAction(d.viewerTargetMenu->menuAction());

    d.viewerInputMenu = new Menu(QCoreApplication::translate("Histogram", "Viewer input"), d.contextMenu);
    d.viewerInputGroup = new QActionGroup(d.viewerInputMenu);
    for (int i = 0; i < 2; ++i) {
        QAction* action = new QAction(i == 0 ? QCoreApplication::translate("Histogram", "Input A")
                                             : QCoreApplication::translate("Histogram", "Input B"),
                                      d.viewerInputMenu);
        action->setCheckable(true);
        action->setChecked(i == 0);
        // 0 for input A and 1 for B, used as the viewer's texture index in getHistogramImage() and
        // onViewerImageChanged().
        action->setData(i);
        d.viewerInputGroup->addAction(action);
        d.viewerInputMenu->addAction(action);
        connect(action, &QAction::triggered, this, [this] { computeHistogramAndRefresh(); });
    }
    d.contextMenu->addAction(d.viewerInputMenu->menuAction());

    d.modeMenu = new Menu(QCoreApplication::translate("Histogram", "Display mode"), d.contextMenu);
    d.modeGroup = new QActionGroup(d.modeMenu);
    // The order fixes the mode numbers: the index becomes displayMode, which updatePicker()
    // switches on, with 0 for RGB and 5 for B.
    const char* modes[] = {"RGB", "A", "Y", "R", "G", "B"};
    for (int i = 0; i < 6; ++i) {
        QAction* action = new QAction(QString::fromLatin1(modes[i]), d.modeMenu);
        action->setData(i);
        d.modeGroup->addAction(action);
        d.modeMenu->addAction(action);
    }
    connect(d.modeGroup, &QActionGroup::triggered, this, &Histogram::onDisplayModeChanged);
    d.contextMenu->addAction(d.modeMenu->menuAction());

    d.fullImageAction = new QAction(QCoreApplication::translate("Histogram", "Full image"), d.contextMenu);
    d.fullImageAction->setCheckable(true);
    d.fullImageAction->setChecked(false);
    connect(d.fullImageAction, &QAction::triggered, this, [this] { computeHistogramAndRefresh(); });
    d.contextMenu->addAction(d.fullImageAction);

    d.smoothingMenu = new Menu(QCoreApplication::translate("Histogram", "Smoothing"), d.contextMenu);
    d.smoothingGroup = new QActionGroup(d.smoothingMenu);
    const std::pair<QString, int> smoothings[] = {{QCoreApplication::translate("Histogram", "Small"), 1},
                                                  {QCoreApplication::translate("Histogram", "Medium"), 3},
                                                  {QCoreApplication::translate("Histogram", "High"), 5}};
    for (const auto& [text, size] : smoothings) {
        QAction* action = new QAction(text, d.smoothingMenu);
        action->setCheckable(true);
        action->setChecked(size == 1);
        action->setData(size);
        d.smoothingGroup->addAction(action);
        d.smoothingMenu->addAction(action);
    }
    connect(d.smoothingGroup, &QActionGroup::triggered, this, &Histogram::onFilterChanged);
    d.contextMenu->addAction(d.smoothingMenu->menuAction());

    // Once the change is over: a viewer that is being deleted still tells that it is active when the window says
    // that its viewers changed.
    if (gui) connect(gui, &Gui::viewersChanged, this, &Histogram::populateViewersChoices, Qt::QueuedConnection);
    // Called directly this first time, since the queued connection answers later changes and the
    // target menu would be empty until one came.
    populateViewersChoices();
}

Histogram::~Histogram() {
    // The worker stops with the state; its textures go with this context.
    makeCurrent();
    _imp.reset();
    doneCurrent();
}

QSize Histogram::sizeHint() const {
    return _imp->preferredSize;
}

int Histogram::getViewerTextureInputDisplayed() const {
    QAction* input = checkedAction(_imp->viewerInputGroup);
    return input ? input->data().toInt() : 0;
}

bool Histogram::followsViewer(const ViewerGL* viewer) const {
    const ViewerTab* followed = _imp->targetViewer();
    return viewer && followed && followed->getViewer() == viewer;
}

void Histogram::setViewerCursor(const std::vector<double>& rgba) {
    // Missing components become 0 and extra ones are dropped, so callers may pass fewer than four
    // values.
    for (int i = 0; i < 4; ++i) _imp->viewerPickerColor[i] = i < static_cast<int>(rgba.size()) ? rgba[i] : 0.;
    _imp->showViewerPicker = true;
    update();
}

void Histogram::hideViewerCursor() {
    if (!_imp->showViewerPicker) return;
    _imp->showViewerPicker = false;
    update();
}

void Histogram::getVisibleRange(double* left, double* bottom, double* right, double* top) const {
    *left = _imp->view.viewLeft;
    *bottom = _imp->view.viewBottom;
    *right = _imp->view.right();
    *top = _imp->view.top();
}

bool Histogram::hasImage() const {
    return _imp->hasImage;
}

int Histogram::getDisplayMode() const {
    return _imp->displayMode;
}

unsigned Histogram::getBinCount() const {
    return _imp->binCount;
}

std::vector<float> Histogram::getHistogram(int channel) const {
    return channel >= 0 && channel < 3 ? _imp->histograms[channel] : std::vector<float>();
}

QStringList Histogram::getPickerTexts() const {
    return {_imp->pickerXText, _imp->pickerValueTexts[0], _imp->pickerValueTexts[1], _imp->pickerValueTexts[2]};
}

int Histogram::getRequestCount() const {
    return _imp->requestCount;
}

QMenu* Histogram::getContextMenu() const {
    return _imp->contextMenu;
}

// Receives the worker's result. awaitingHistogram is cleared when the followed image goes away, so
// a result that was on its way at that moment is dropped rather than shown over the missing-image
// mark. The flag stays set after a result, so later results are taken too.
void Histogram::onCPUHistogramComputed() {
    HistogramPrivate& d = *_imp;
    int mode = 0;
    std::vector<float> histograms[3];
    unsigned binCount = 0, pixelCount = 0, mipmapLevel = 0;
    double rangeMin = 0, rangeMax = 0;
    if (!d.histogramThread.getMostRecentlyProducedHistogram(&histograms[0], &histograms[1], &histograms[2],
                                                            &binCount, &pixelCount, &mode, &rangeMin, &rangeMax,
                                                            &mipmapLevel) ||
        !d.awaitingHistogram) {
        return;
    }
    // The bins and their range are replaced together: histogramBinOf() must be given the range
    // that these bins were measured over, not that of the view, which may have moved since.
    for (int i = 0; i < 3; ++i) d.histograms[i] = std::move(histograms[i]);
    d.binCount = binCount;
    d.pixelCount = pixelCount;
    d.rangeMin = rangeMin;
    d.rangeMax = rangeMax;
    d.mipmapLevel = mipmapLevel;
    d.hasImage = true;
    // The texts under a pointer that rests read the bins now shown, not those of the measure before, which may
    // cover another range or, after a change of mode, other channels.
    d.updatePicker(d.view.toPanel(d.lastMousePos.x(), d.lastMousePos.y()).x());
    update();
}

// Asks the worker for a new measure of what the panel covers now; the old bins stay until
// onCPUHistogramComputed() replaces them. A hidden panel does nothing unless forced, and
// showEvent() catches up later.
void Histogram::computeHistogramAndRefresh(bool forceEvenIfNotVisible) {
    if (!isVisible() && !forceEvenIfNotVisible) return;
    HistogramPrivate& d = *_imp;
    // The range runs from the left edge to the last pixel column: from 0, a width of 101 at 100
    // pixels per unit gives 0 + 100 / 100 = 1. While the view has no width, vmax stays at vmin, as
    // there is no scale to divide by.
    const double vmin = d.view.viewLeft;
    const double vmax = d.view.screenWidth > 0
                            ? d.view.viewLeft + (width() - 1) / (d.view.zoomFactor * d.view.aspectRatio)
                            : vmin;
    RectI rect;
    const ImagePtr image = d.getHistogramImage(&rect);
    if (image) {
        ++d.requestCount;
        d.awaitingHistogram = true;
        d.histogramThread.computeHistogram(d.displayMode, image, rect, width(), vmin, vmax, d.smoothingSize);
    } else {
        d.hasImage = false;
        // A result still being computed belongs to an image no longer shown;
        // onCPUHistogramComputed() will drop it.
        d.awaitingHistogram = false;
    }
    d.updatePicker(d.view.toPanel(d.lastMousePos.x(), d.lastMousePos.y()).x());
    update();
}

// Rebuilds the target menu and carries the choice over. The entries are "-", the current viewer,
// then the live viewers, and targetPanes runs parallel to those from data 2 on; targetViewer() and
// paneOf() rely on that offset.
void Histogram::populateViewersChoices() {
    HistogramPrivate& d = *_imp;
    QAction* checked = checkedAction(d.viewerTargetGroup);
    const QString remembered = checked ? checked->text() : QString();
    // The viewer chosen by name stays chosen under a new name, and once back from a deletion that is undone: it is
    // the same pane.
    const QPointer<ViewerTab> followed = checked ? d.paneOf(checked) : d.chosenPane.data();
    d.targetPanes.clear();
    // The group is a child of the menu, but clear() removes just the actions, so it is deleted by
    // hand, which also ends its connection to onCurrentViewerChanged().
    delete d.viewerTargetGroup;
    d.viewerTargetGroup = new QActionGroup(d.viewerTargetMenu);
    d.viewerTargetMenu->clear();
    auto add = [&](const QString& text, int data) {
        QAction* action = new QAction(text, d.viewerTargetMenu);
        action->setCheckable(true);
        action->setChecked(false);
        action->setData(data);
        d.viewerTargetGroup->addAction(action);
        d.viewerTargetMenu->addAction(action);
    };
    add(QStringLiteral("-"), 0);
    add(QCoreApplication::translate("Histogram", "Current Viewer"), 1);
    int data = 2;
    if (Gui* gui = getGui()) {
        for (ViewerTab* tab : gui->getViewersList()) {
            // Skipped before the counter advances, so the data and targetPanes stay in step.
            if (!isActivated(tab)) continue;
            add(targetTitleOf(tab), data++);
            d.targetPanes.emplace_back(tab);
        }
    }
    d.viewerTargetGroup->blockSignals(true);
    const QList<QAction*> actions = d.viewerTargetGroup->actions();
    const auto listed = std::find(d.targetPanes.begin(), d.targetPanes.end(), followed);
    // Tried in order: the same pane, the same text (which also finds "-" and the current viewer),
    // then the current viewer when nothing was chosen before. A chosen pane that is not listed,
    // with no entry of its name, leaves nothing checked, and targetViewer() then gives null.
    if (followed && listed != d.targetPanes.end()) {
        actions[2 + static_cast<int>(listed - d.targetPanes.begin())]->setChecked(true);
    } else if (!remembered.isEmpty()) {
        for (QAction* action : actions) {
            if (action->text() == remembered) action->setChecked(true);
        }
    } else if (!followed) {
        actions[1]->setChecked(true);
    }
    QAction* now = checkedAction(d.viewerTargetGroup);
    // Keeps an unlisted pane in mind, so that the next rebuild can check it again when it is back;
    // if it is destroyed by then, the pointer is null and the current viewer becomes the choice.
    d.chosenPane = now ? d.paneOf(now) : followed.data();
    d.viewerTargetGroup->blockSignals(false);
    connect(d.viewerTargetGroup, &QActionGroup::triggered, this, &Histogram::onCurrentViewerChanged);
}

void Histogram::onDisplayModeChanged(QAction* action) {
    _imp->displayMode = action->data().toInt();
    computeHistogramAndRefresh();
}

void Histogram::onFilterChanged(QAction* action) {
    _imp->smoothingSize = action->data().toInt();
    computeHistogramAndRefresh();
}

void Histogram::onCurrentViewerChanged(QAction* action) {
    // Null for "-" and the current viewer, so that a later rebuild does not bring back a pane
    // chosen earlier.
    _imp->chosenPane = action ? _imp->paneOf(action) : nullptr;
    computeHistogramAndRefresh();
}

void Histogram::onActiveViewerChanged() {
    QAction* target = checkedAction(_imp->viewerTargetGroup);
    if (!target || target->data().toInt() != 1) return;
    // The colour picked in the viewer followed before is no colour of this one's image.
    hideViewerCursor();
    computeHistogramAndRefresh();
}

void Histogram::onViewerImageChanged(ViewerGL* viewer, int texIndex, bool hasImageBackend) {
    HistogramPrivate& d = *_imp;
    ViewerTab* followed = d.targetViewer();
    if (viewer && hasImageBackend && followed && followed->getViewer() == viewer) {
        // A new image on the followed viewer's other input leaves the panel as it is: with input B
        // chosen, an image for texture 0 changes nothing.
        if (getViewerTextureInputDisplayed() == texIndex) computeHistogramAndRefresh();
        return;
    }
    // No image behind the notification, no viewer followed, or another viewer's image: what the panel shows
    // may no longer match any viewer, so it shows the missing-image mark until its next histogram.
    d.hasImage = false;
    d.awaitingHistogram = false;
    update();
}

void Histogram::mousePressEvent(QMouseEvent* e) {
    takeClickFocus();
    HistogramPrivate& d = *_imp;
    const Qt::MouseButtons buttons = e->buttons();
    const bool alt = e->modifiers() & Qt::AltModifier, meta = e->modifiers() & Qt::MetaModifier;
    const bool left = buttons & Qt::LeftButton, middle = buttons & Qt::MiddleButton;
    const bool leftOnly = buttons == Qt::LeftButton, rightOnly = buttons == Qt::RightButton;
    const bool middleOnly = buttons == Qt::MiddleButton;
    auto start = [&](HistogramInteractionEnum interaction) {
        d.interaction = interaction;
        d.lastMousePos = e->pos();
    };
    // e->buttons() holds the buttons now down, the new one included, so the tests tell a single
    // button from a chord. Meta with the left button opens the menu as the right button does; on
    // macOS Qt's Meta is the Control key.
    if ((leftOnly && meta && !alt) || (rightOnly && !alt && !meta)) {
        d.contextMenu->exec(e->globalPos());
    } else if (leftOnly && alt && !meta) {
        start(eHistogramInteractionPan);
    } else if (leftOnly && alt && meta) {
        start(eHistogramInteractionZoom);
    } else if (middleOnly && !alt && !meta) {
        start(eHistogramInteractionPan);
    } else if (middleOnly && alt && !meta) {
        start(eHistogramInteractionZoom);
    } else if (middle && left) {
        // Left and middle together zoom whatever the modifiers are. The two branches after this
        // one catch the Alt combinations with a further button held, such as the right one.
        start(eHistogramInteractionZoom);
    } else if (middle && !left && alt && !meta) {
        start(eHistogramInteractionZoom);
    } else if (left && !middle && alt && meta) {
        start(eHistogramInteractionZoom);
    }
}

void Histogram::mouseReleaseEvent(QMouseEvent* e) {
    _imp->interaction = eHistogramInteractionNone;
    QOpenGLWidget::mouseReleaseEvent(e);
}

void Histogram::mouseMoveEvent(QMouseEvent* e) {
    HistogramPrivate& d = *_imp;
    // Both positions are converted with the view as it was before this move, so their difference
    // is the move in panel units.
    const QPointF newPos = d.view.toPanel(e->x(), e->y());
    const QPointF oldPos = d.view.toPanel(d.lastMousePos.x(), d.lastMousePos.y());
    const int dx = e->x() - d.lastMousePos.x(), dy = e->y() - d.lastMousePos.y();
    d.lastMousePos = e->pos();
    d.showPickerTexts = true;
    // No button held: a pan or zoom whose release went elsewhere (the panel hidden, a dialog opened) is over.
    if (e->buttons() == Qt::NoButton) d.interaction = eHistogramInteractionNone;
    switch (d.interaction) {
        case eHistogramInteractionNone:
            d.updatePicker(newPos.x());
            update();
            break;
        case eHistogramInteractionPan:
            // Moves the view against the pointer so that the value under it stays under it: a move
            // right by 0.5 units lowers viewLeft by 0.5.
            d.view.viewLeft += oldPos.x() - newPos.x();
            d.view.viewBottom += oldPos.y() - newPos.y();
            break;
        case eHistogramInteractionZoom: {
            // Right and up both raise the factor, as y grows downwards: 60 pixels right gives an
            // exponent of 120, about 1.2, the same as one wheel notch.
            d.view.zoomAbout(newPos, std::pow(kZoomBase, 2 * (dx - dy)), kZoomMin, kZoomMax);
            break;
        }
    }
    if (d.interaction != eHistogramInteractionNone) {
        // From now on resizeGL() keeps this view instead of fitting it, until the fit shortcut
        // clears the flag. The call below also refreshes the picker texts, which the hover branch
        // updates by itself.
        d.zoomedOrPanned = true;
        computeHistogramAndRefresh();
    }
    QOpenGLWidget::mouseMoveEvent(e);
}

void Histogram::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta == 0 || e->angleDelta().x() != 0) return;
    HistogramPrivate& d = *_imp;
    const double scale = std::pow(kZoomBase, delta);
    const QPointF center = d.view.toPanel(e->position().x(), e->position().y());
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Control zooms x, Control with Shift zooms y, and other combinations zoom both. Meta is
    // masked out above and changes nothing.
    if (mods == Qt::ControlModifier) {
        d.view.zoomXAbout(center, scale, kZoomMin, kZoomMax);
    } else if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        d.view.zoomYAbout(center, scale, kZoomMin, kZoomMax);
    } else {
        d.view.zoomAbout(center, scale, kZoomMin, kZoomMax);
    }
    d.zoomedOrPanned = true;
    computeHistogramAndRefresh();
}

void Histogram::keyPressEvent(QKeyEvent* e) {
    const ShortcutRegistry* registry = ShortcutRegistry::current();
    // Shares the viewer's own fit shortcut. Clearing the flag lets later resizes fit the view
    // again.
    if (registry && registry->matchesKeybind("Viewer", "fitViewer", e->modifiers(), e->key())) {
        _imp->view.fit();
        _imp->zoomedOrPanned = false;
        computeHistogramAndRefresh();
        takeClickFocus();
        e->accept();
        return;
    }
    handleUnCaughtKeyPressEvent(e);
    QOpenGLWidget::keyPressEvent(e);
}

void Histogram::keyReleaseEvent(QKeyEvent* e) {
    handleUnCaughtKeyUpEvent(e);
    QOpenGLWidget::keyReleaseEvent(e);
}

void Histogram::enterEvent(QEvent* e) {
    enterEventBase();
    QOpenGLWidget::enterEvent(e);
}

void Histogram::leaveEvent(QEvent* e) {
    leaveEventBase();
    _imp->showPickerTexts = false;
    QOpenGLWidget::leaveEvent(e);
}

void Histogram::showEvent(QShowEvent* e) {
    QOpenGLWidget::showEvent(e);
    // Unforced requests were refused while the panel was hidden, so an image that changed
    // meanwhile is measured now; a panel without area is skipped.
    if (width() != 0 && height() != 0) computeHistogramAndRefresh(true);
}

void Histogram::initializeGL() {
    if (appPTR) appPTR->initializeOpenGLFunctionsOnce(false);
}

void Histogram::resizeGL(int w, int h) {
    if (!appPTR || !appPTR->isOpenGLLoaded()) return;
    HistogramPrivate& d = *_imp;
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    glViewport(0, 0, w, h);
    if (w < 0 || h < 0) {
        d.view.screenWidth = d.view.screenHeight = 0;
    } else {
        d.view.screenWidth = w;
        d.view.screenHeight = h;
    }
    // A view that the user placed stays; otherwise it is fitted to the new size before the range
    // is read from it.
    if (!d.zoomedOrPanned) {
        d.view.fit();
        computeHistogramAndRefresh();
    }
}

}  // namespace Ombrix
