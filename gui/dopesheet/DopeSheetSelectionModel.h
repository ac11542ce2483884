#pragma once

#include <QFlags>
#include <QObject>
#include <list>
#include <map>
#include <set>
#include <vector>

#include "gui/dopesheet/DopeSheet.h"

namespace Ombrix {

/// The selected keys and range nodes of a dope sheet. Every change goes through makeSelection, which emits one
/// signal when something changed. The key objects are shared with the commands that move them, so that the
/// selection follows its keys. Main thread.
class DopeSheetSelectionModel : public QObject {
    Q_OBJECT

public:
    enum SelectionType {
        eSelectionTypeNone = 0,
        eSelectionTypeClear = 1,
        eSelectionTypeAdd = 2,
        eSelectionTypeToggle = 4,
        eSelectionTypeRecurse = 8,
    };
    Q_DECLARE_FLAGS(SelectionTypeFlags, SelectionType)

    explicit DopeSheetSelectionModel(DopeSheet* model);
    ~DopeSheetSelectionModel() override;

    void makeSelection(const std::vector<DopeSheetKey>& keys, const std::vector<DSNodePtr>& rangeNodes,
                       SelectionTypeFlags flags);
    /// Every key of every parameter row and every range node.
    void selectAll();
    /// Emits only when something was selected.
    void clearKeyframeSelection();
    /// Appends the keys of a row; a root row gives the keys of its dimensions, each on its dimension's row.
    void makeDopeSheetKeyframesForKnob(const DSKnobPtr& row, std::vector<DopeSheetKey>* result) const;

    /// The selected keys (the very objects) and the living selected range nodes, in selection order.
    void getCurrentSelection(std::list<DSKeyPtr>* keys, std::vector<DSNodePtr>* nodes) const;
    std::vector<DopeSheetKey> getKeyframesSelectionCopy() const;
    int getSelectedKeyframesCount() const;
    bool isEmpty() const;
    bool keyframeIsSelected(const DSKnobPtr& row, const KeyFrame& key) const;
    /// The times of the selected keys, by living row: for a test of many keys at once, as keyframeIsSelected
    /// answers for one. A snapshot: an edit that moves the selected keys leaves it behind.
    std::map<const DSKnob*, std::set<double>> getSelectedTimesByRow() const;
    std::list<DSKeyPtr>::const_iterator keyframeIsSelected(const DopeSheetKey& key) const;
    bool rangeIsSelected(const DSNodePtr& row) const;
    /// True when every selected key lies at one time on one parameter; `time` gets that time.
    bool hasSingleKeyFrameTimeSelected(double* time) const;
    /// Drops the keys of the node's rows, silently.
    void onNodeAboutToBeRemoved(const DSNodePtr& row);
    void emit_keyframeSelectionChanged(bool recurse);

Q_SIGNALS:
    void keyframeSelectionChangedFromModel(bool recurse);

private:
    std::list<DSNodeWPtr>::iterator isRangeNodeSelected(const DSNodePtr& row);
    std::list<DSNodeWPtr>::const_iterator isRangeNodeSelected(const DSNodePtr& row) const;

    DopeSheet* _model;
    std::list<DSKeyPtr> _keys;
    std::list<DSNodeWPtr> _nodes;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DopeSheetSelectionModel::SelectionTypeFlags)

}  // namespace Ombrix
