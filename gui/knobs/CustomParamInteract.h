#pragma once

#include <QOpenGLWidget>
#include <memory>

#include "engine/effect/OverlaySupport.h"
#include "gui/GuiFwd.h"

namespace Ombrix {

class OfxParamOverlayInteract;

/// The OpenGL widget in which a plug-in's parameter interact draws, in place of the parameter's editors. It calls
/// the interact for painting and for every pen, key and focus event, and answers its questions about the viewport.
/// Its drawing space has the origin at the centre of the bottom-left pixel, y up. Main thread.
class CustomParamInteract : public QOpenGLWidget, public OverlaySupport {
    Q_OBJECT

public:
    CustomParamInteract(const KnobGuiPtr& knob, void* ofxParamHandle,
                        const std::shared_ptr<OfxParamOverlayInteract>& entryPoint, QWidget* parent = nullptr);
    ~CustomParamInteract() override;

    /// The interact's preferred size.
    QSize sizeHint() const override;

    void swapOpenGLBuffers() override;
    void redraw() override;
    void getViewportSize(double& width, double& height) const override;
    void getPixelScale(double& xScale, double& yScale) const override;
    double getScreenPixelRatio() const override;
    void getBackgroundColour(double& r, double& g, double& b) const override;
    void saveOpenGLContext() override;
    void restoreOpenGLContext() override;
    RectD getViewportRect() const override;
    void getCursorPosition(double& x, double& y) const override;
    void toWidgetCoordinates(double* x, double* y) const override;
    void toCanonicalCoordinates(double* x, double* y) const override;
    int getWidgetFontHeight() const override;
    int getStringWidthForCurrentFont(const std::string& text) const override;

    /// The OpenFX key symbol of a Qt key; 0 for keys that have none.
    static int toOfxKey(int qtKey, const QString& text);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    struct Private;
    std::unique_ptr<Private> _imp;
};

}  // namespace Ombrix
