#pragma once

#include <climits>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// string
constexpr char kCreateNodeArgsPropPluginID[] = "CreateNodeArgsPropPluginID";
/// int x2, major and minor; -1 asks for the highest.
constexpr char kCreateNodeArgsPropPluginVersion[] = "CreateNodeArgsPropPluginVersion";
/// double x2; INT_MIN when no position is given.
constexpr char kCreateNodeArgsPropNodeInitialPosition[] = "CreateNodeArgsPropNodeInitialPosition";
/// string; empty lets the node choose its script name.
constexpr char kCreateNodeArgsPropNodeInitialName[] = "CreateNodeArgsPropNodeInitialName";
/// string xN: the parameters that get an initial value, each from the property that paramValueKey() names.
constexpr char kCreateNodeArgsPropNodeInitialParamValues[] = "CreateNodeArgsPropNodeInitialParamValues";
constexpr char kCreateNodeArgsPropParamValue[] = "CreateNodeArgsPropParamValue";
/// NodeSerializationPtr: saved state to restore.
constexpr char kCreateNodeArgsPropNodeSerialization[] = "CreateNodeArgsPropNodeSerialization";
/// NodeCollectionPtr; null is the project.
constexpr char kCreateNodeArgsPropGroupContainer[] = "CreateNodeArgsPropGroupContainer";
/// NodePtr: the Read or Write node that embeds the new node.
constexpr char kCreateNodeArgsPropMetaNodeContainer[] = "CreateNodeArgsPropMetaNodeContainer";
/// string
constexpr char kCreateNodeArgsPropMultiInstanceParentName[] = "CreateNodeArgsPropMultiInstanceParentName";

// Switches that are on by default.
constexpr char kCreateNodeArgsPropSettingsOpened[] = "CreateNodeArgsPropSettingsOpened";
constexpr char kCreateNodeArgsPropAutoConnect[] = "CreateNodeArgsPropAutoConnect";
constexpr char kCreateNodeArgsPropAddUndoRedoCommand[] = "CreateNodeArgsPropAddUndoRedoCommand";

// Switches that are off by default.
constexpr char kCreateNodeArgsPropDoNotLoadPyPlugFromScript[] = "CreateNodeArgsPropDoNotLoadPyPlugFromScript";
constexpr char kCreateNodeArgsPropOutOfProject[] = "CreateNodeArgsPropOutOfProject";
constexpr char kCreateNodeArgsPropNoNodeGUI[] = "CreateNodeArgsPropNoNodeGUI";
constexpr char kCreateNodeArgsPropAllowNonUserCreatablePlugins[] = "CreateNodeArgsPropAllowNonUserCreatablePlugins";
constexpr char kCreateNodeArgsPropSilent[] = "CreateNodeArgsPropSilent";
constexpr char kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes[] =
    "CreateNodeArgsPropNodeGroupDisableCreateInitialNodes";
constexpr char kCreateNodeArgsPropTrustPluginID[] = "CreateNodeArgsPropTrustPluginID";

/// Describes a node to create: named properties, each a list of values of one type. A plain value: copies share
/// nothing. A missing property, a wrong type and a wrong index throw std::invalid_argument.
class CreateNodeArgs {
public:
    CreateNodeArgs();
    explicit CreateNodeArgs(const std::string& pluginID, const NodeCollectionPtr& group = {});

    /// The values of a property, or null when it is missing or of another type and `throwOnFailure` is off.
    template <typename T>
    const std::vector<T>* getProp(const std::string& name, bool throwOnFailure = true) const {
        const Property* property = find(name, throwOnFailure);
        const auto* values = std::get_if<std::vector<T>>(property);
        if (!values && throwOnFailure) throwWrongType(name);
        return values;
    }

    template <typename T>
    T getProperty(const std::string& name, int index = 0) const {
        const std::vector<T>& values = *getProp<T>(name);
        if (index < 0 || index >= static_cast<int>(values.size())) throwWrongIndex(name);
        return values[index];
    }

    template <typename T>
    std::vector<T> getPropertyN(const std::string& name) const {
        return *getProp<T>(name);
    }

    /// The number of values; 0 for a missing property when `throwIfMissing` is off.
    int getPropertyDimension(const std::string& name, bool throwIfMissing = true) const;

    /// Sets one value, growing the list as needed. A new property also gets the value at index 0.
    template <typename T>
    void setProperty(const std::string& name, const T& value, int index = 0, bool failIfNotExisting = true) {
        if (index < 0) throwWrongIndex(name);
        if (!find(name, failIfNotExisting)) _properties[name] = std::vector<T>{value};
        std::vector<T>& values = getOrCreateProp<T>(name);
        if (index >= static_cast<int>(values.size())) values.resize(index + 1);
        values[index] = value;
    }

    template <typename T>
    void setPropertyN(const std::string& name, const std::vector<T>& values, bool failIfNotExisting = true) {
        find(name, failIfNotExisting);
        getOrCreateProp<T>(name) = values;
    }

    /// Gives the parameter's first dimension an initial value.
    template <typename T>
    void addInitialParamValue(const std::string& paramName, const T& value) {
        setProperty<T>(paramValueKey(paramName), value, 0, false);
        getOrCreateProp<std::string>(kCreateNodeArgsPropNodeInitialParamValues).push_back(paramName);
    }

    /// Gives the parameter an initial value for each dimension.
    template <typename T>
    void addInitialParamValuesN(const std::string& paramName, const std::vector<T>& values) {
        setPropertyN<T>(paramValueKey(paramName), values, false);
        getOrCreateProp<std::string>(kCreateNodeArgsPropNodeInitialParamValues).push_back(paramName);
    }

    /// For a node that the user did not ask for: no automatic connection, undo command or open panel.
    void disableInteraction();

    /// The name of the property that holds a parameter's initial values.
    static std::string paramValueKey(const std::string& paramName);

private:
    using Property =
        std::variant<std::vector<bool>, std::vector<int>, std::vector<double>, std::vector<std::string>,
                     std::vector<NodePtr>, std::vector<NodeCollectionPtr>, std::vector<NodeSerializationPtr>>;

    template <typename T>
    std::vector<T>& getOrCreateProp(const std::string& name) {
        auto* values = std::get_if<std::vector<T>>(&_properties.try_emplace(name, std::vector<T>()).first->second);
        if (!values) throwWrongType(name);
        return *values;
    }

    const Property* find(const std::string& name, bool throwIfMissing) const;
    [[noreturn]] static void throwWrongType(const std::string& name);
    [[noreturn]] static void throwWrongIndex(const std::string& name);

    std::map<std::string, Property> _properties;
};

}  // namespace Ombrix
