/*
 * Delivers a node's messages: boxes that are shown once, persistent messages that stay on the
 * node, and stream warnings stored by kind. A node inside an IO container hands its messages to
 * the container, and queries follow the same way, so both ends meet at one stored text. The stored
 * values are guarded, and signals go out after their locks are released. Without a user to answer,
 * text goes to the console or the log instead.
 */
#include <iostream>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/base/threading/MainThread.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/node/graph/GroupRedirection.h"

namespace Ombrix {

namespace {

// Holds only until creation ends; afterwards the node reports like others, unless
// isSilentHelperNode() applies.
bool isBeingCreatedSilently(const Node& node) {
    return !node.isNodeCreated() && stateOf(node).createdSilently;
}

/// A node that the program made silently for its own use, outside the project (the file dialog's preview reader,
/// for one), has nobody to answer a box: an artist browsing past an unreadable file would get one per click.
bool isSilentHelperNode(const Node& node) {
    return stateOf(node).createdSilently && !node.isPartOfProject() && !stateOf(node).groupNode();
}

void printMessage(const Node& node, const std::string& content) {
    std::cerr << node.getScriptName_mt_safe() + " message: " + content + '\n';
}

/// The group that hides the node from the user, or null.
NodePtr hidingGroup(const Node& node) {
    return node.isPartOfProject() ? nullptr : stateOf(node).groupNode();
}

bool showDialog(MessageTypeEnum type, const std::string& title, const std::string& content) {
    switch (type) {
        case eMessageTypeInfo:
            Dialogs::informationDialog(title, content);
            return true;
        case eMessageTypeError:
            Dialogs::errorDialog(title, content);
            return true;
        case eMessageTypeWarning:
            Dialogs::warningDialog(title, content);
            return true;
        case eMessageTypeQuestion:
            return Dialogs::questionDialog(title, content, false) == eStandardButtonYes;
    }
    return false;
}

void clearPersistentMessageInternal(Node& node, bool keepUntilCleared = false) {
    if (const NodePtr container = node.getIOContainer()) {
        return clearPersistentMessageInternal(*container, keepUntilCleared);
    }
    // The write hands back the text it removed, which tells whether there is a change to announce.
    // The signal waits until the lock is gone: a slot that reads the message would need the same
    // mutex, which is not recursive.
    const QString cleared = stateOf(node).persistentMessage.write([&](PersistentMessage& stored) {
        // An empty result stands for "nothing cleared", so no signal follows.
        if (keepUntilCleared && stored.untilCleared) return QString();
        stored.untilCleared = false;
        return std::exchange(stored.text, {});
    });
    if (!cleared.isEmpty()) Q_EMIT node.persistentMessageChanged();
}

}  // namespace

bool Node::message(MessageTypeEnum type, const std::string& content) const {
    // Comes before the thread test, so an aborted render prints its text from whichever thread it
    // runs on.
    if (aborted() || isBeingCreatedSilently(*this)) {
        printMessage(*this, content);
        return false;
    }
    // No box is opened off the main thread: the text is logged and the result is true for each
    // type.
    if (!isMainThread()) {
        _imp->logError(getLabel_mt_safe(), QString::fromStdString(content));
        if (type == eMessageTypeError) appPTR->showErrorLog();
        return true;
    }
    if (const NodePtr container = getIOContainer()) return container->message(type, content);
    if (isSilentHelperNode(*this)) {
        printMessage(*this, content);
        return false;
    }
    // The group's answer is dropped; the result comes from this node's own box.
    if (const NodePtr group = hidingGroup(*this)) group->message(type, content);
    return showDialog(type, getLabel_mt_safe(), content);
}

void Node::setPersistentMessage(MessageTypeEnum type, const std::string& content, bool untilCleared) {
    // Only printed, not stored, so hasPersistentMessage() does not learn of it.
    if (isBeingCreatedSilently(*this)) return printMessage(*this, content);
    if (const NodePtr container = getIOContainer()) return container->setPersistentMessage(type, content, untilCleared);
    if (appPTR->isBackground()) {
        std::cout << "Persistent message: " + content + '\n' << std::flush;
        // Kept, unseen, so that the failure which follows an error is not told again as one of unknown reason.
        if (type == eMessageTypeError) {
            _imp->persistentMessage.exchange({QString::fromStdString(content), type, untilCleared});
        }
        return;
    }
    if (const NodePtr group = hidingGroup(*this)) group->setPersistentMessage(type, content);
    // Information does not persist: it goes out as a box, and a stored message stays in place.
    if (type == eMessageTypeInfo) {
        message(type, content);
        return;
    }
    const QString text = QString::fromStdString(content);
    // An empty text clears the message, so it must not carry the mark that would keep it from
    // clearRenderMessage().
    const PersistentMessage previous = _imp->persistentMessage.exchange({text, type, untilCleared && !text.isEmpty()});
    // The same text going from warning to error is announced; an empty text that only changes type
    // is not, as nothing visible changed.
    if (previous.text != text || (previous.type != type && !text.isEmpty())) Q_EMIT persistentMessageChanged();
}

void Node::clearPersistentMessage(bool recurse) {
    if (!getApp()) return;
    if (!recurse) return clearPersistentMessageInternal(*this);
    // Takes in this node and those upstream of it, along the inputs that rendering uses.
    for (const NodePtr& node : reachableFrom<NodePtr>({sharedNode(*this)}, renderInputsOf)) {
        clearPersistentMessageInternal(*node);
    }
}

// Leaves a message set with `untilCleared`; clearPersistentMessage() removes that one too.
void Node::clearRenderMessage() {
    if (getApp()) clearPersistentMessageInternal(*this, /*keepUntilCleared=*/true);
}

bool Node::hasPersistentMessage() const {
    const NodePtr container = getIOContainer();
    return container ? container->hasPersistentMessage() : hasAnyPersistentMessage();
}

// Looks at this node's own message, without going to its container.
bool Node::hasAnyPersistentMessage() const {
    return !_imp->persistentMessage.get().text.isEmpty();
}

void Node::getPersistentMessage(QString* message, int* type, bool prefixLabelAndType) const {
    if (const NodePtr container = getIOContainer())
        return container->getPersistentMessage(message, type, prefixLabelAndType);
    // One copy is taken, so type and text belong to the same message even if another thread
    // replaces it meanwhile.
    const PersistentMessage stored = _imp->persistentMessage.get();
    *type = stored.type;
    if (prefixLabelAndType && !stored.text.isEmpty()) {
        *message += QString::fromStdString(getLabel_mt_safe());
        // Label "Blur1" with an error "no file" gives "Blur1 error: no file", added after what the
        // caller's string already held.
        if (stored.type == eMessageTypeError) *message += " error: ";
        if (stored.type == eMessageTypeWarning) *message += " warning: ";
    }
    *message += stored.text;
}

void Node::setStreamWarning(StreamWarningEnum kind, const QString& text) {
    setStreamWarnings({{kind, text}});
}

void Node::setStreamWarnings(const std::map<StreamWarningEnum, QString>& warnings) {
    const bool changed = _imp->streamWarnings.write([&](std::map<StreamWarningEnum, QString>& stored) {
        // Comparing whole maps gives one signal for a batch, and none when it repeats what is
        // stored. Kinds absent from `warnings` keep their text.
        const std::map<StreamWarningEnum, QString> before = stored;
        for (const auto& [kind, text] : warnings) stored[kind] = text;
        return stored != before;
    });
    if (changed) Q_EMIT streamWarningsChanged();
}

void Node::clearStreamWarning(StreamWarningEnum kind) {
    // A cleared kind stays in the map with an empty text. For a kind never set, storing that would
    // count as a change and emit a signal, hence the test.
    if (_imp->streamWarnings.get().count(kind) != 0) setStreamWarning(kind, {});
}

void Node::getStreamWarnings(std::map<StreamWarningEnum, QString>* warnings) const {
    *warnings = _imp->streamWarnings.get();
}

}  // namespace Ombrix
