#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>

#include "gui/knobs/PathField.h"

namespace Ombrix {

/// The entries that `widget` adds to the right-click menu of its path field `field`: the three changes, which call
/// the widget's slots of the same names, then the field's own edit menu.
template <typename Widget>
void addPathChangeEntries(Widget* widget, QMenu* menu, QLineEdit* field) {
    // The widget's own context is its class name without the namespace.
    const auto text = [](const char* source) {
        const QByteArray name(Widget::staticMetaObject.className());
        return QCoreApplication::translate(name.mid(name.lastIndexOf(':') + 1).constData(), source);
    };
    // Each change sets the value: none while the field cannot be edited (disabled, or driven by an expression).
    const bool editable = field && field->isEnabled() && !field->isReadOnly();
    QAction* absolute = menu->addAction(text("Make absolute"));
    absolute->setEnabled(editable);
    absolute->setToolTip(text("Make the file-path absolute if it was previously relative to any project path"));
    QObject::connect(absolute, &QAction::triggered, widget, &Widget::onMakeAbsoluteTriggered);
    QAction* relative = menu->addAction(text("Make relative to project"));
    relative->setEnabled(editable);
    relative->setToolTip(text("Make the file-path relative to the [Project] path"));
    QObject::connect(relative, &QAction::triggered, widget, &Widget::onMakeRelativeTriggered);
    QAction* simplify = menu->addAction(text("Simplify"));
    simplify->setEnabled(editable);
    simplify->setToolTip(text("Same as make relative but will pick the longest project variable to simplify"));
    QObject::connect(simplify, &QAction::triggered, widget, &Widget::onSimplifyTriggered);
    menu->addSeparator();
    if (!field) return;
    QMenu* edit = field->createStandardContextMenu();
    edit->setTitle(text("Edit"));
    edit->setParent(menu, edit->windowFlags());
    menu->addMenu(edit);
}

}  // namespace Ombrix
