#pragma once

// Asks, for one parameter, which parameter of which node of its node collection it should be linked to: a node by
// label, with completion, then one of that node's parameters that accepts the link. Modal; it changes nothing.

#include <QDialog>
#include <map>
#include <memory>

#include "gui/GuiFwd.h"

namespace Ombrix {

class CompleterLineEdit;
class ComboBox;

class LinkToKnobDialog : public QDialog {
    Q_OBJECT

public:
    /// Throws std::logic_error when the parameter belongs to no effect.
    LinkToKnobDialog(const KnobGuiPtr& from, QWidget* parent);
    ~LinkToKnobDialog() override;

    /// The chosen parameter; null when none.
    KnobIPtr getSelectedKnobs() const;

    CompleterLineEdit* nodeField() const;
    ComboBox* paramCombo() const;
    /// The nodes offered, in the order of the collection.
    NodesList candidateNodes() const;

public Q_SLOTS:
    void onNodeComboEditingFinished();

private:
    struct Private;
    std::unique_ptr<Private> _imp;
};

/// The nodes whose parameters may be picked from `node`'s: the activated nodes of its collection, itself included,
/// then the collection's own group node when it is a group.
NodesList linkCandidateNodes(const NodePtr& node);
/// Whether `candidate` can take a link from `source`: shown and saved, another parameter, not a page, group or
/// button, of a compatible type, and in every dimension free of another link and enabled.
bool isLinkCandidate(const KnobIPtr& source, const KnobIPtr& candidate);

}  // namespace Ombrix
