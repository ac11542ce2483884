#pragma once

// Nodes made in a window's project as a script makes them, and the pane that shows a viewer node.

#include <string>

#include "engine/app/CreateNodeArgs.h"
#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"

namespace Ombrix::Test {

/// A node of `id` made in `where`, its panel left closed and connected to nothing; named `name` when one is given.
inline NodePtr create(const GuiAppInstancePtr& app, const std::string& id, const NodeCollectionPtr& where,
                      const std::string& name = std::string()) {
    CreateNodeArgs args(id, where);
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    if (!name.empty()) args.setProperty<std::string>(kCreateNodeArgsPropNodeInitialName, name);
    return app->createNode(args);
}

/// The pane of `window` that shows the viewer node `viewer`; null for a node that is none.
inline ViewerTab* paneOf(Gui* window, const NodePtr& viewer) {
    auto* instance = viewer ? dynamic_cast<ViewerInstance*>(viewer->getEffectInstance().get()) : nullptr;
    return instance ? window->getViewerTabForInstance(instance) : nullptr;
}

}  // namespace Ombrix::Test
