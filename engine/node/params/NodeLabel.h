#pragma once

// The rich text under a node's label holds the user's text and, between <Ombrix> tags, the effect's.

#include <QString>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// `label` with `data` as the effect's text, at the start or just inside a font tag.
QString withCustomData(QString label, const QString& data);

/// Appends the effect's sub-label, unless the label has the effect's text already.
void restoreSublabel(Node& node);

/// Shows the new value of the effect's sub-label parameter.
void onSublabelChanged(Node& node, const KnobI& sublabel);

}  // namespace Ombrix
