/*
 * Fills a table of named, typed lists with defaults and looks names up in it. The type of each
 * default becomes the property's type, since the header's templates refuse another type rather
 * than convert. Lookups by name go through find(), and the throw functions give those templates
 * their error messages.
 */
#include "engine/app/CreateNodeArgs.h"

namespace Ombrix {

CreateNodeArgs::CreateNodeArgs() : CreateNodeArgs(std::string()) {}

// The element types decide which later calls succeed: setting the position from an int throws, as
// the list holds doubles. `(1)` makes one empty string or null pointer, so index 0 can be read at
// once, while the list of parameter names starts with no value.
CreateNodeArgs::CreateNodeArgs(const std::string& pluginID, const NodeCollectionPtr& group)
    : _properties{
          {kCreateNodeArgsPropPluginID, std::vector<std::string>{pluginID}},
          {kCreateNodeArgsPropPluginVersion, std::vector<int>{-1, -1}},
          {kCreateNodeArgsPropNodeInitialPosition, std::vector<double>{INT_MIN, INT_MIN}},
          {kCreateNodeArgsPropNodeInitialName, std::vector<std::string>(1)},
          {kCreateNodeArgsPropNodeInitialParamValues, std::vector<std::string>()},
          {kCreateNodeArgsPropNodeSerialization, std::vector<NodeSerializationPtr>(1)},
          {kCreateNodeArgsPropGroupContainer, std::vector<NodeCollectionPtr>{group}},
          {kCreateNodeArgsPropMetaNodeContainer, std::vector<NodePtr>(1)},
          {kCreateNodeArgsPropMultiInstanceParentName, std::vector<std::string>(1)},
          {kCreateNodeArgsPropSettingsOpened, std::vector<bool>{true}},
          {kCreateNodeArgsPropAutoConnect, std::vector<bool>{true}},
          {kCreateNodeArgsPropAddUndoRedoCommand, std::vector<bool>{true}},
          {kCreateNodeArgsPropDoNotLoadPyPlugFromScript, std::vector<bool>{false}},
          {kCreateNodeArgsPropOutOfProject, std::vector<bool>{false}},
          {kCreateNodeArgsPropNoNodeGUI, std::vector<bool>{false}},
          {kCreateNodeArgsPropAllowNonUserCreatablePlugins, std::vector<bool>{false}},
          {kCreateNodeArgsPropSilent, std::vector<bool>{false}},
          {kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes, std::vector<bool>{false}},
          {kCreateNodeArgsPropTrustPluginID, std::vector<bool>{false}},
      } {}

void CreateNodeArgs::disableInteraction() {
    for (const char* name :
         {kCreateNodeArgsPropAutoConnect, kCreateNodeArgsPropAddUndoRedoCommand, kCreateNodeArgsPropSettingsOpened}) {
        // `false` deduces bool, the stored type, and the constructor has already made these names,
        // so nothing throws here.
        setProperty(name, false);
    }
}

int CreateNodeArgs::getPropertyDimension(const std::string& name, bool throwIfMissing) const {
    if (const Property* property = find(name, false)) {
        // Every alternative is a vector, so one generic lambda serves them all; the default
        // plug-in version gives 2.
        return std::visit([](const auto& values) { return static_cast<int>(values.size()); }, *property);
    }
    if (throwIfMissing) throw std::invalid_argument("Invalid property " + name);
    return 0;
}

std::string CreateNodeArgs::paramValueKey(const std::string& paramName) {
    // "size" gives "CreateNodeArgsPropParamValue_size".
    return std::string(kCreateNodeArgsPropParamValue) + '_' + paramName;
}

const CreateNodeArgs::Property* CreateNodeArgs::find(const std::string& name, bool throwIfMissing) const {
    const auto found = _properties.find(name);
    // Map elements stay in place when others are added, so the pointer survives later insertions.
    if (found != _properties.end()) return &found->second;
    if (throwIfMissing) throw std::invalid_argument("CreateNodeArgs::getProp(): Invalid property " + name);
    return nullptr;
}

void CreateNodeArgs::throwWrongType(const std::string& name) {
    throw std::invalid_argument("CreateNodeArgs::getProp(): Invalid property type for " + name);
}

// setProperty() comes here only for a negative index; a large one grows its list.
void CreateNodeArgs::throwWrongIndex(const std::string& name) {
    throw std::invalid_argument("CreateNodeArgs::getProperty(): index out of range for " + name);
}

}  // namespace Ombrix
