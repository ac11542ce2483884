#pragma once

#include <QColor>
#include <QWidget>

namespace Ombrix {

/// A stripe two pixels wide showing one colour, black at first; a node's panel header shows the node's colour
/// with it. Main thread.
class VerticalColorBar : public QWidget {
    Q_OBJECT

public:
    explicit VerticalColorBar(QWidget* parent = nullptr);

    QColor color() const { return _color; }

public Q_SLOTS:
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _color{Qt::black};
};

}  // namespace Ombrix
