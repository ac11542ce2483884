#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QStringList>
#include <QTranslator>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>
#include <utility>

namespace Ombrix::Test {

/// While installed, translates the texts of the given contexts (all when none is given), and of any context named
/// with the namespace, into "<context:text>", so that a test sees in which context each text shown was looked up.
class ContextMarks : public QTranslator {
public:
    explicit ContextMarks(QStringList contexts = {}) : _contexts(std::move(contexts)) {
        QCoreApplication::installTranslator(this);
    }
    ~ContextMarks() override { QCoreApplication::removeTranslator(this); }
    QString translate(const char* context, const char* text, const char*, int) const override {
        const QString name = QString::fromUtf8(context);
        if (!_contexts.isEmpty() && !_contexts.contains(name) && !name.contains(QStringLiteral("::"))) return {};
        return QStringLiteral("<%1:%2>").arg(name, QString::fromUtf8(text));
    }
    bool isEmpty() const override { return false; }

private:
    const QStringList _contexts;
};

/// The texts that `root` and the widgets inside it show: window titles, tool tips, menu titles, label and button
/// texts, the headers of trees and the tips of their rows.
inline QStringList shownTexts(QWidget* root) {
    QStringList texts;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->toolTip().isEmpty()) texts << widget->toolTip();
        if (widget->isWindow() && !widget->windowTitle().isEmpty()) texts << widget->windowTitle();
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && !menu->title().isEmpty()) texts << menu->title();
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty())
            texts << button->text();
        if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
            for (int column = 0; column < tree->columnCount(); ++column) {
                if (!tree->headerItem()->text(column).isEmpty()) texts << tree->headerItem()->text(column);
                const QString tip = tree->headerItem()->toolTip(column);
                if (!tip.isEmpty()) texts << tip;
            }
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                for (int column = 0; column < tree->columnCount(); ++column)
                    if (!(*it)->toolTip(column).isEmpty()) texts << (*it)->toolTip(column);
            }
        }
    }
    return texts;
}

}  // namespace Ombrix::Test
