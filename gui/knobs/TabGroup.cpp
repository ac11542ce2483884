/*
 * Keeps one entry for each group in the order of adding, and an entry holds its page and grid
 * whether or not its tab shows. Hiding a tab takes the page out of the tab widget but keeps it
 * with its rows, so that it can be put back at its old place among the others. The secret and
 * label signals of each group lead to two shared slots, which find the group through the sender
 * and then its entry. The frame itself is visible only while the owner allows it and at least one
 * entry is shown.
 */
#include "gui/knobs/TabGroup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTabWidget>
#include <vector>

#include "engine/knobs/types/KnobGroup.h"

namespace Ombrix {

namespace {

/// The title that shows `label` as written: a tab bar reads a lone "&" as the mark of a shortcut key, and drops it.
QString tabTitle(const QString& label) {
    // Works on a copy, so the caller keeps the plain label: "A & B" becomes "A && B", which the
    // tab bar draws as "A & B".
    return QString(label).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

struct TabGroup::Private {
    struct Tab {
        // Held weakly, so an entry does not keep its group alive; once the group is gone, the
        // entry matches no living group.
        std::weak_ptr<KnobGroup> group;
        QWidget* page = nullptr;
        QGridLayout* layout = nullptr;
        // True while the page is in the tab widget. positionOf() counts on this, so it must change
        // together with the tab.
        bool shown = false;
    };
    QTabWidget* tabs = nullptr;
    std::vector<Tab> entries;
    bool shownByOwner = true;

    bool anyShown() const {
        for (const Tab& tab : entries) {
            if (tab.shown) return true;
        }
        return false;
    }

    std::vector<Tab>::iterator find(const KnobGroupPtr& group) {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->group.lock() == group) return it;
        }
        return entries.end();
    }

    // The tab index of an entry, which is the number of shown entries before it. With A shown, B
    // secret and C shown, C is entry 2 but tab 1.
    int positionOf(std::vector<Tab>::const_iterator entry) const {
        int position = 0;
        for (auto it = entries.cbegin(); it != entry; ++it) position += it->shown ? 1 : 0;
        return position;
    }
};

TabGroup::TabGroup(QWidget* parent) : QFrame(parent), _imp(std::make_unique<Private>()) {
    setFrameShadow(QFrame::Raised);
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _imp->tabs = new QTabWidget(this);
    layout->addWidget(_imp->tabs);
}

// Defaulted here because Private is complete only in this file, and unique_ptr needs the complete
// type to delete it.
TabGroup::~TabGroup() = default;

QTabWidget* TabGroup::tabWidget() const { return _imp->tabs; }

QGridLayout* TabGroup::addTab(const KnobGroupPtr& group, const QString& label) {
    const auto existing = _imp->find(group);
    if (existing != _imp->entries.end()) return existing->layout;
    Private::Tab tab;
    tab.group = group;
    tab.shown = group && !group->getIsSecret();
    tab.page = new QWidget(_imp->tabs);
    // The object name stores the raw label, from which the title is made again when the tab comes
    // back.
    tab.page->setObjectName(label);
    tab.layout = new QGridLayout(tab.page);
    tab.layout->setColumnStretch(1, 1);
    tab.layout->setSpacing(0);
    if (tab.shown) {
        _imp->tabs->addTab(tab.page, tabTitle(label));
    } else {
        // The page is a child of the tab widget without being one of its tabs; unless hidden
        // explicitly, it would appear on top of them when the parent is shown.
        tab.page->hide();
    }
    _imp->entries.push_back(tab);
    if (group) {
        if (const KnobSignalSlotHandlerPtr handler = group->getSignalSlotHandler()) {
            // removeTab() leaves the connections in place, so a group added again would otherwise
            // call the slot twice for one change.
            connect(handler.get(), &KnobSignalSlotHandler::secretChanged, this, &TabGroup::onGroupKnobSecretChanged,
                    Qt::UniqueConnection);
            connect(handler.get(), &KnobSignalSlotHandler::labelChanged, this, &TabGroup::onGroupKnobLabelChanged,
                    Qt::UniqueConnection);
        }
    }
    return tab.layout;
}

void TabGroup::removeTab(const KnobGroupPtr& group) {
    const auto entry = _imp->find(group);
    if (entry == _imp->entries.end()) return;
    // Only for a shown entry: the position of a hidden one is that of the next shown tab, which
    // would be removed instead.
    if (entry->shown) _imp->tabs->removeTab(_imp->positionOf(entry));
    // The page goes with its tab, or each rebuild of the group's rows would leave one more hidden page behind. Later,
    // since the caller may still be unwinding from one of its rows.
    entry->page->deleteLater();
    _imp->entries.erase(entry);
    // The tabs left may all be of secret groups: no empty frame stays in the panel.
    setVisible(_imp->shownByOwner && _imp->anyShown());
}

// Counts hidden tabs too: with nothing but secret groups, the frame is hidden yet not empty.
bool TabGroup::isEmpty() const { return _imp->entries.empty(); }

void TabGroup::refreshTabSecretNess(const KnobGroupPtr& group) {
    refreshTabSecretNess(group, group ? group->getIsSecret() : true);
}

void TabGroup::refreshTabSecretNess(const KnobGroupPtr& group, bool secret) {
    if (_imp->entries.empty()) {
        hide();
        return;
    }
    const auto entry = _imp->find(group);
    if (entry != _imp->entries.end()) {
        const int index = _imp->tabs->indexOf(entry->page);
        // Taken out even if it is to show again, so that a repeated call inserts the page once and
        // at a freshly counted position.
        if (index >= 0) _imp->tabs->removeTab(index);
        entry->shown = !secret;
        if (secret) {
            entry->page->hide();
        } else {
            entry->page->show();
            // If B returns between A and C, only A counts before it, so it goes in at 1 and C
            // moves to 2.
            _imp->tabs->insertTab(_imp->positionOf(entry), entry->page, tabTitle(entry->page->objectName()));
        }
    }
    setVisible(_imp->shownByOwner && _imp->anyShown());
}

void TabGroup::setShownByOwner(bool shown) {
    // Remembered, since later changes of secretness and removals combine it with anyShown().
    _imp->shownByOwner = shown;
    setVisible(shown && _imp->anyShown());
}

void TabGroup::onGroupKnobSecretChanged() {
    // Null when the slot is called directly rather than by a signal; there is no group to look up
    // then.
    const auto* handler = qobject_cast<KnobSignalSlotHandler*>(sender());
    if (!handler) return;
    const KnobGroupPtr group = std::dynamic_pointer_cast<KnobGroup>(handler->getKnob());
    if (group) refreshTabSecretNess(group, group->getIsSecret());
}

void TabGroup::onGroupKnobLabelChanged() {
    const auto* handler = qobject_cast<KnobSignalSlotHandler*>(sender());
    if (!handler) return;
    const KnobGroupPtr group = std::dynamic_pointer_cast<KnobGroup>(handler->getKnob());
    const auto entry = group ? _imp->find(group) : _imp->entries.end();
    if (entry == _imp->entries.end()) return;
    // The page keeps the label that its tab shows when it comes back from being secret.
    const QString label = QString::fromStdString(group->getLabel());
    entry->page->setObjectName(label);
    // -1 while the group is secret; the stored name is then all that changes.
    const int index = _imp->tabs->indexOf(entry->page);
    if (index >= 0) _imp->tabs->setTabText(index, tabTitle(label));
}

}  // namespace Ombrix
