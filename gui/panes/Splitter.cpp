#include "gui/panes/Splitter.h"

#include <algorithm>
#include <QStringList>

#include "gui/window/StyleSheet.h"

namespace Ombrix {

Splitter::Splitter(QWidget* parent) : QSplitter(parent) {
    setMouseTracking(true);
}

Splitter::Splitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
    setMouseTracking(true);
}

Splitter::~Splitter() = default;

void Splitter::addWidget_mt_safe(QWidget* widget) {
    std::lock_guard<std::mutex> guard(_lock);
    const StyleKeepingMove keeping(widget);
    addWidget(widget);
}

void Splitter::insertChild_mt_safe(int index, QWidget* widget) {
    std::lock_guard<std::mutex> guard(_lock);
    const StyleKeepingMove keeping(widget);
    insertWidget(index, widget);
}

void Splitter::removeChild_mt_safe(QWidget* widget) {
    std::lock_guard<std::mutex> guard(_lock);
    reparentKeepingStyle(widget, nullptr);
}

void Splitter::getChildren_mt_safe(std::list<QWidget*>& children) const {
    std::lock_guard<std::mutex> guard(_lock);
    for (int i = 0; i < count(); ++i) children.push_back(widget(i));
}

void Splitter::setSizes_mt_safe(const QList<int>& sizes) {
    std::lock_guard<std::mutex> guard(_lock);
    setSizes(sizes);
}

QByteArray Splitter::saveState_mt_safe() const {
    std::lock_guard<std::mutex> guard(_lock);
    return saveState();
}

void Splitter::setObjectName_mt_safe(const QString& name) {
    std::lock_guard<std::mutex> guard(_lock);
    setObjectName(name);
}

QString Splitter::objectName_mt_safe() const {
    std::lock_guard<std::mutex> guard(_lock);
    return objectName();
}

QString Splitter::serializeOmbrix() const {
    std::lock_guard<std::mutex> guard(_lock);
    // Held sizes hold for as many children as they were taken for.
    return formatSplitterSizes(_heldSizes.size() == count() ? _heldSizes : sizes());
}

void Splitter::holdSizes() {
    std::lock_guard<std::mutex> guard(_lock);
    if (_heldSizes.isEmpty()) _heldSizes = sizes();
}

void Splitter::releaseSizes() {
    std::lock_guard<std::mutex> guard(_lock);
    _heldSizes.clear();
}

void Splitter::restoreOmbrix(const QString& text) {
    QList<int> parsed = parseSplitterSizes(text);
    if (parsed.isEmpty()) return;
    // Two zeros say nothing of the split (a splitter captured before it was ever shown has them); applied, they would
    // give the whole room to the first child and hide the second: the children share it equally instead.
    if (parsed[0] == 0 && parsed[1] == 0) parsed = {1, 1};
    std::lock_guard<std::mutex> guard(_lock);
    setSizes(parsed);
}

QString formatSplitterSizes(const QList<int>& sizes) {
    return sizes.size() == 2 ? QString("%1 %2").arg(sizes[0]).arg(sizes[1]) : QString();
}

QList<int> parseSplitterSizes(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() < 2) return {};
    // A size below zero, which no splitter has, counts as a missing one: taken as it stands it would squeeze the
    // other pane out of sight.
    int first = std::max(0, parts[0].toInt());
    int second = std::max(0, parts[1].toInt());
    if (first == 0 || second == 0) first = second = (first + second) / 2;
    return {first, second};
}

}  // namespace Ombrix
