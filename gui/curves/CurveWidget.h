#pragma once

#include <QOpenGLWidget>
#include <QPointF>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/time/SequenceTime.h"
#include "engine/knobs/core/KnobGuiI.h"
#include "gui/GuiFwd.h"
#include "gui/curves/CurveTypes.h"

class QFont;
class QUndoCommand;
class QUndoStack;

namespace Ombrix {

class CurveWidgetPrivate;
class OfxParamOverlayInteract;

/// The OpenGL view of animation curves: x is time in frames, y the value. It owns the projection, the curves it
/// shows, the key selection, the current-frame markers and an undo stack of its own (registered with the window),
/// and it is the viewport of a parametric parameter's interact. Every key edit is an undo command pushed with
/// pushUndoCommand(). Main thread.
class CurveWidget : public QOpenGLWidget, public OverlaySupport {
    Q_OBJECT

public:
    /// `gui`, `selection` and `timeline` may be null.
    CurveWidget(Gui* gui, CurveSelection* selection, const TimeLinePtr& timeline, QWidget* parent);
    ~CurveWidget() override;

    // Curves
    /// Appends the curve and gives it the next colour of the view (hues 200, 260, 320, 20, ...).
    void addCurveAndSetColor(const CurveGuiPtr& curve);
    /// Drops the curve and its selected keys; no repaint.
    void removeCurve(CurveGui* curve);
    void getVisibleCurves(std::vector<CurveGuiPtr>* curves) const;
    const std::list<CurveGuiPtr>& getCurves() const;
    /// Shows the given curves and hides the others, which lose their selected keys and stop being the picked curve.
    void showCurvesAndHideOthers(const std::vector<CurveGuiPtr>& curves);
    /// Drops the selected keys of the curves that are hidden: no edit may reach keys that the view does not show.
    void deselectHiddenCurves();

    // Framing
    /// Frames the curves (when empty, those shown, or all when none is shown), on their display range or on their
    /// keys.
    void centerOn(const std::vector<CurveGuiPtr>& curves, bool fitDisplayRange);
    void centerOn(double xmin, double xmax, double ymin, double ymax);
    /// Shows x from xmin to xmax, keeping the visible y range.
    void centerOn(double xmin, double xmax);
    void getProjection(double* viewLeft, double* viewBottom, double* zoomFactor, double* aspectRatio) const;
    void setProjection(double viewLeft, double viewBottom, double zoomFactor, double aspectRatio);
    /// Widget pixels (y down) to curve space, and back.
    QPointF toZoomCoordinates(double x, double y) const;
    QPointF toWidgetCoordinates(double x, double y) const;
    /// Whether the curve-space point lies in the visible rectangle, edges included. Keys are drawn only there, with
    /// the handles and texts of a selected one, and only there do these take the pointer.
    bool isInView(double x, double y) const;

    // Selection
    const KeySelection& getSelectedKeyFrames() const;
    bool isSelectedKey(const CurveGuiPtr& curve, double time) const;
    void setSelectedKeys(const KeySelection& keys);
    void updateSelectionAfterCurveChange(CurveGui* curve);
    void refreshCurveDisplayTangents(CurveGui* curve);
    void refreshSelectedKeysAndUpdate();
    /// Adds a smooth key at (time, value) of the curve and selects it alone, ready to be dragged.
    void addKey(const CurveGuiPtr& curve, double time, double value);
    /// The box of the selected keys in curve space, and whether it is drawn.
    QRectF getSelectedKeysBox() const;
    bool isSelectedKeysBoxShown() const;
    /// Draws the box again, or not, around the selected keys; there is no box around no key.
    void setSelectedKeysBoxShown(bool shown);

    // Undo
    void pushUndoCommand(QUndoCommand* command);
    /// Makes the view's stack the one that the window's undo and redo act on.
    void activateUndoStack();
    QUndoStack* getUndoStack() const;
    /// The steps of one drag, or of one key popup, merge into one undo step; those of two never do. Each press, each
    /// release and each popup starts another.
    unsigned int getEditGesture() const;
    void beginEditGesture();

    // Look
    const QColor& getSelectedCurveColor() const;
    const QFont& getFont() const;
    void renderText(double x, double y, const QString& text, const QColor& color, const QFont& font, int flags = 0) const;
    /// Gives OpenGL the vertex at (x, y) in curve space, while the view paints. OpenGL works in single precision:
    /// a view whose values it cannot hold, huge or tiny, is painted with its coordinates scaled by powers of two.
    void drawVertex(double x, double y) const;
    /// The widget column where a label of that width, of a key or of a tangent, starts: at its point's column `x`, or
    /// further left so that it ends 5 pixels inside the view's right edge, but never left of the left edge, rather than
    /// being cut at either.
    double keyLabelLeft(double x, int labelWidth) const;
    /// Where a tangent's label of `labelWidth` starts, in widget pixels, for the handle at `handle`: the column as for
    /// a key's label, and in y the handle's row, or one line further down where the label would cover that of the key
    /// at `key`, `keyLabelWidth` wide, which is drawn below the key's row.
    QPointF tangentLabelPlace(const QPointF& handle, int labelWidth, const QPointF& key, int keyLabelWidth,
                              int lineHeight) const;
    void setCustomInteract(const std::shared_ptr<OfxParamOverlayInteract>& interact);
    std::shared_ptr<OfxParamOverlayInteract> getCustomInteract() const;
    Gui* getGui() const;
    /// The curve editor panel that holds the view, or null for a view elsewhere.
    CurveEditor* getCurveEditor() const;
    QSize sizeHint() const override;

    // OverlaySupport
    void swapOpenGLBuffers() override;
    void redraw() override;
    void getViewportSize(double& width, double& height) const override;
    void getPixelScale(double& xScale, double& yScale) const override;
    double getScreenPixelRatio() const override;
    void getBackgroundColour(double& r, double& g, double& b) const override;
    void saveOpenGLContext() override;
    void restoreOpenGLContext() override;
    unsigned int getCurrentRenderScale() const override;
    RectD getViewportRect() const override;
    void getCursorPosition(double& x, double& y) const override;
    void toWidgetCoordinates(double* x, double* y) const override;
    void toCanonicalCoordinates(double* x, double* y) const override;
    bool renderText(double x, double y, const std::string& text, double r, double g, double b, int flags) override;
    int getWidgetFontHeight() const override;
    int getStringWidthForCurrentFont(const std::string& text) const override;

    /// For tests and the panel: the private state.
    CurveWidgetPrivate& priv() const { return *_imp; }

public Q_SLOTS:
    void refreshDisplayedTangents();
    void exportCurveToAscii();
    void importCurveFromAscii();
    void deleteSelectedKeyFrames();
    void copySelectedKeyFramesToClipBoard();
    void pasteKeyFramesFromClipBoardToSelectedCurve();
    void selectAllKeyFrames();
    void constantInterpForSelectedKeyFrames();
    void linearInterpForSelectedKeyFrames();
    void smoothForSelectedKeyFrames();
    void catmullromInterpForSelectedKeyFrames();
    void cubicInterpForSelectedKeyFrames();
    void horizontalInterpForSelectedKeyFrames();
    void breakDerivativesForSelectedKeyFrames();
    void frameAll();
    void frameSelectedCurve();
    void loopSelectedCurve();
    void negateSelectedCurve();
    void reverseSelectedCurve();
    void refreshSelectedKeysBbox();
    void onTimeLineFrameChanged(SequenceTime time, int reason);
    void onTimeLineBoundariesChanged(int first, int last);
    void onUpdateOnPenUpActionTriggered();
    void onEditKeyFrameDialogFinished();

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;

private:
    friend class CurveWidgetPrivate;
    std::unique_ptr<CurveWidgetPrivate> _imp;
};

}  // namespace Ombrix
