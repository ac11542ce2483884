#pragma once

// The rules of pane tiling and tab dragging, on plain values.

#include <QImage>
#include <QList>
#include <QRect>

#include "gui/panes/TabWidget.h"

namespace Ombrix {

/// The zone of a pane of size (w, h) that a point (x, y) in it designates: the left and right bands (13 % of the
/// width) win over the top and bottom bands; outside the size, none.
TabWidget::DropRectType dropZoneAt(double x, double y, double w, double h);

/// The outline drawn for a zone over a window of size (w, h), corners inclusive; null for none.
QRect dropRectOutline(TabWidget::DropRectType type, int w, int h);

/// The sizes that a split gives the new splitter: half of the reference length each.
QList<int> splitSizes(const QSize& reference, Qt::Orientation orientation);

/// The drag image: the tab's header over the panel's image, every pixel opaque except the header row's part beyond
/// the tab, which is black at half alpha. With `halve` both images are scaled to half their pixel size first.
QImage composeDragImage(const QImage& tab, const QImage& panel, bool halve);

/// Where a window of `size` floated out of a place `from` (global coordinates) opens: at that place's top-left,
/// moved as little as needed to lie within `screen`; a window larger than the screen starts at its top-left.
QPoint floatingWindowPlace(const QRect& from, const QSize& size, const QRect& screen);

/// Whether a stored pane name may be taken as it stands: a plain Python identifier.
bool isPlainIdentifier(const QString& name);

}  // namespace Ombrix
