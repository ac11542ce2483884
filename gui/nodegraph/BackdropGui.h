#pragma once

#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

class NodeGraphTextItem;

/// The item of a backdrop: a large resizable frame behind other nodes, with its name in a frame at the top and its
/// "Label" parameter as rich text below. The graph moves the nodes inside it with it. Main thread.
class BackdropGui : public NodeGui {
    Q_OBJECT

public:
    explicit BackdropGui(QGraphicsItem* parent = nullptr);
    ~BackdropGui() override;

    int getBaseZValue() const override { return 10; }
    bool hasNameFrame() const override { return true; }
    bool hasResizeHandle() const override { return true; }
    bool supportsPreview() const override { return false; }
    bool drawsSigns() const override { return false; }
    void getInitialSize(int* w, int* h) const override;
    void adjustSizeToContent(int* w, int* h, bool adjustToTextSize) override;
    void resizeExtraContent(int w, int h, bool forceResize) override;
    void createGui() override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void refreshTextLabelFromKnob();
    QString getLabelText() const;
    /// The lines the label is laid out in: its own, and those that a line too long to show whole wraps into.
    int getLabelLineCount() const;

public Q_SLOTS:
    void onLabelChanged(const QString& label);

private:
    std::string getLabelValue() const;
    void refreshLabelText(int nameHeight, const QString& text);

    NodeGraphTextItem* _labelItem = nullptr;
};

}  // namespace Ombrix
