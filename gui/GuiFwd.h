#pragma once

// Forward declarations and pointer aliases of the classes that the GUI's rooms hand to each other.

#include <list>
#include <memory>

#include "engine/EngineFwd.h"

namespace Ombrix {

class DockablePanel;
class FloatingWidget;
class Gui;
class Histogram;
class GuiAppInstance;
class GuiApplicationManager;
class KnobGui;
class KnobGuiContainerHelper;
class NodeGraph;
class NodeGui;
class NodeSettingsPanel;
class PanelWidget;
class ProjectGui;
class ScriptObject;
class SerializableWindow;
class TabBar;
class Splitter;
class TabWidget;
class ViewerGL;
class ViewerTab;
class Label;
class LineEdit;
class Menu;
class Button;
class ComboBox;

using GuiAppInstancePtr = std::shared_ptr<GuiAppInstance>;
using GuiAppInstanceWPtr = std::weak_ptr<GuiAppInstance>;
using KnobGuiPtr = std::shared_ptr<KnobGui>;
using KnobGuiWPtr = std::weak_ptr<KnobGui>;
using NodeGuiPtr = std::shared_ptr<NodeGui>;
using NodeGuiWPtr = std::weak_ptr<NodeGui>;
using NodesGuiList = std::list<NodeGuiPtr>;

}  // namespace Ombrix
