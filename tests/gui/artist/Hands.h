#pragma once

// The hands of a user at the real window: clicks, drags and menu picks sent to widgets as the window system sends
// them, and the saved project made comparable from one save to the next.

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <string>

#include "engine/node/Node.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/NodeGui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {

inline NodeGuiPtr itemOf(const NodePtr& node) {
    return node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr;
}

template <typename Widget = KnobGui>
inline std::shared_ptr<Widget> widgetOf(const NodePtr& node, const std::string& name) {
    const KnobIPtr knob = node ? node->getKnobByName(name) : KnobIPtr();
    return knob ? std::dynamic_pointer_cast<Widget>(knob->getKnobGuiPointer()) : nullptr;
}

inline void send(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

/// A left-button drag in steps of a few pixels, as a hand makes it.
inline void drag(QWidget* widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QCursor::setPos(widget->mapToGlobal(from));
    send(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
    const QPoint d = to - from;
    const int steps = std::max(4, std::max(std::abs(d.x()), std::abs(d.y())) / 4);
    for (int i = 1; i <= steps; ++i) {
        send(widget, QEvent::MouseMove, from + d * i / steps, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    send(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::processEvents();
}

inline void click(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QCursor::setPos(widget->mapToGlobal(at));
    send(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    send(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::processEvents();
}

/// Opens the right-click menu of `field` and triggers its entry `text`, once the menu has closed.
inline bool chooseFromMenu(QWidget* field, const QString& text) {
    bool chosen = false;
    GuiApp::rightClick(field, [&](QMenu& menu) {
        QAction* action = GuiApp::menuEntry(menu, text);
        menu.close();
        if (action && action->isEnabled()) {
            action->trigger();
            chosen = true;
        }
    });
    return chosen;
}

inline QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A saved project without what must change from one save to the next: the date of the save, the default of the
/// creation date (the time the project was opened; its value stays), the nodes' parameter ages (an age only grows,
/// with every edit and every undo and redo of one, so that no cached image of an earlier state is taken for the
/// current one) and which nodes are selected (no edit, and no step of the history).
inline QByteArray comparable(const QByteArray& project) {
    static const QRegularExpression saved(QStringLiteral("(<Name>lastSaveDate</Name>.*?<Value>)[^<]*"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression created(QStringLiteral("(<Name>creationDate</Name>.*?<Default>)[^<]*"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression age(QStringLiteral("<KnobsAge>[0-9]+</KnobsAge>"));
    static const QRegularExpression selected(QStringLiteral("<Selected>[01]</Selected>"));
    return QString::fromUtf8(project)
        .replace(saved, QStringLiteral("\\1"))
        .replace(created, QStringLiteral("\\1"))
        .replace(age, QStringLiteral("<KnobsAge/>"))
        .replace(selected, QStringLiteral("<Selected/>"))
        .toUtf8();
}

/// The first lines where two texts differ, for a failure message.
inline std::string firstDifference(const QByteArray& a, const QByteArray& b) {
    const QList<QByteArray> left = a.split('\n'), right = b.split('\n');
    for (int i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QByteArray l = i < left.size() ? left[i] : "(end)", r = i < right.size() ? right[i] : "(end)";
        if (l != r) return "line " + std::to_string(i + 1) + ":\n  " + l.left(300).toStdString() + "\n  " +
                           r.left(300).toStdString();
    }
    return "none";
}

}  // namespace Ombrix::Test
