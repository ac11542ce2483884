#include "gui/panes/Splitter.h"

#include <QStringList>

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
    addWidget(widget);
}

void Splitter::insertChild_mt_safe(int index, QWidget* widget) {
    std::lock_guard<std::mutex> guard(_lock);
    insertWidget(index, widget);
}

void Splitter::removeChild_mt_safe(QWidget* widget) {
    std::lock_guard<std::mutex> guard(_lock);
    widget->setParent(nullptr);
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
    return formatSplitterSizes(sizes());
}

void Splitter::restoreOmbrix(const QString& text) {
    const QList<int> parsed = parseSplitterSizes(text);
    if (parsed.isEmpty()) return;
    std::lock_guard<std::mutex> guard(_lock);
    setSizes(parsed);
}

QString formatSplitterSizes(const QList<int>& sizes) {
    return sizes.size() == 2 ? QString("%1 %2").arg(sizes[0]).arg(sizes[1]) : QString();
}

QList<int> parseSplitterSizes(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() < 2) return {};
    int first = parts[0].toInt();
    int second = parts[1].toInt();
    if (first == 0 || second == 0) first = second = (first + second) / 2;
    return {first, second};
}

}  // namespace Ombrix
