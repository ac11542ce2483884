#pragma once

#include <QString>
#include <QStringList>
#include <map>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The word that names each node in a field that completes node names, in the order of `nodes`: its label, unless
/// another of the nodes has the same label (a node inside a group is often named as one outside it); each of those is
/// then told apart by its full script name, as "label (Group1.Grade1)".
QStringList nodeChoiceWords(const NodesList& nodes);
/// The first of `nodes` whose word (of `words`, in the same order) is `text`, or null.
NodePtr nodeNamedBy(const NodesList& nodes, const QStringList& words, const QString& text);
/// Once `text` no longer names `listed` among `nodes`, forgets it and `params`, the parameters listed for it, so that
/// no parameter seems chosen that the dialog would not use; true when it did.
bool forgetNodeNoLongerNamed(NodePtr& listed, std::map<QString, KnobIPtr>& params, const NodesList& nodes,
                             const QStringList& words, const QString& text);

}  // namespace Ombrix
