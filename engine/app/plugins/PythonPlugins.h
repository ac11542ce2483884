#pragma once

namespace Ombrix {

class AppManager;

/// Puts the manager's Python plug-in folders on `sys.path`, runs their start-up scripts and registers their plug-ins.
/// The first of an identifier and version wins. A script that fails is logged and passed over.
void loadPythonPlugins(AppManager& manager);

}  // namespace Ombrix
