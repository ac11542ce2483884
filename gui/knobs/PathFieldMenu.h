#pragma once

#include <QLineEdit>
#include <QMenu>

#include "gui/knobs/PathField.h"

namespace Ombrix {

/// The entries that `widget` adds to the right-click menu of its path field `field`: the three changes, which call
/// the widget's slots of the same names, then the field's own edit menu.
template <typename Widget>
void addPathChangeEntries(Widget* widget, QMenu* menu, QLineEdit* field) {
    QAction* absolute = menu->addAction(Widget::tr("Make absolute"));
    absolute->setToolTip(Widget::tr("Make the file-path absolute if it was previously relative to any project path"));
    QObject::connect(absolute, &QAction::triggered, widget, &Widget::onMakeAbsoluteTriggered);
    QAction* relative = menu->addAction(Widget::tr("Make relative to project"));
    relative->setToolTip(Widget::tr("Make the file-path relative to the [Project] path"));
    QObject::connect(relative, &QAction::triggered, widget, &Widget::onMakeRelativeTriggered);
    QAction* simplify = menu->addAction(Widget::tr("Simplify"));
    simplify->setToolTip(Widget::tr("Same as make relative but will pick the longest project variable to simplify"));
    QObject::connect(simplify, &QAction::triggered, widget, &Widget::onSimplifyTriggered);
    menu->addSeparator();
    if (!field) return;
    QMenu* edit = field->createStandardContextMenu();
    edit->setTitle(Widget::tr("Edit"));
    edit->setParent(menu, edit->windowFlags());
    menu->addMenu(edit);
}

}  // namespace Ombrix
