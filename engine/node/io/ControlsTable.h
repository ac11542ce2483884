#pragma once

#include <QString>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The Markdown rows that describe the node's parameters on its reference page: the plug-in's own and, for a PyPlug,
/// the user's. `genHTML` tells that the page will be converted to HTML.
QString makeControlsRows(const Node& node, bool genHTML);

/// The text, escaped for one cell of a Markdown table.
QString tableCell(const std::string& text, bool genHTML);

}  // namespace Ombrix
