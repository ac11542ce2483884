#pragma once

#include <QFrame>
#include <memory>

#include "engine/EngineFwd.h"

class QGridLayout;
class QTabWidget;

namespace Ombrix {

/// The tab-style groups of one page or one parent group, as the tabs of a framed tab widget. A group's tab shows
/// while the group is not secret, in the order in which the groups were added; the frame hides when no tab is left.
/// Main thread.
class TabGroup : public QFrame {
    Q_OBJECT

public:
    explicit TabGroup(QWidget* parent);
    ~TabGroup() override;

    /// The grid in which the group's children are laid out; the same one when the group has a tab already.
    QGridLayout* addTab(const KnobGroupPtr& group, const QString& label);
    void removeTab(const KnobGroupPtr& group);
    bool isEmpty() const;
    /// Shows or hides the group's tab by its secretness.
    void refreshTabSecretNess(const KnobGroupPtr& group);
    void refreshTabSecretNess(const KnobGroupPtr& group, bool secret);
    /// Whether the row that holds the tabs shows them (a folded or hidden group does not): while it does not, no
    /// tab that comes back shows the frame.
    void setShownByOwner(bool shown);

    QTabWidget* tabWidget() const;

public Q_SLOTS:
    void onGroupKnobSecretChanged();
    /// A group renamed (by a script, say) gives its tab the new label, shown or not.
    void onGroupKnobLabelChanged();

private:
    struct Private;
    std::unique_ptr<Private> _imp;
};

}  // namespace Ombrix
