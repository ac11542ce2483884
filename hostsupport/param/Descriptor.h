/*
 * Keeps the data that declares plug-in parameters: a name, a type and a property set that holds
 * the rest. The getters of the common base read that set on each call, so a later write to a
 * property shows in the next answer. Descriptors are collected in a set that owns them in a list
 * and finds them by name through a map of plain pointers. Parameters and parameter sets cross the
 * C interface as opaque handles, which are the addresses of their base objects.
 */
#pragma once

#include <map>

#include "hostsupport/property/Set.h"

namespace OFX::Host::Param {

bool isStandardType(std::string_view type);
bool isIntParam(std::string_view type);
bool isColourParam(std::string_view type);

/// What the descriptor and the instance of a parameter share.
class Base {
public:
    // Copies the given properties, so later writes to the source set do not reach this object. An
    // instance built from a descriptor starts with the descriptor's values in this way and then
    // goes its own way.
    Base(std::string name, std::string type, const Property::Set& properties = {})
        : _properties(properties), _name(std::move(name)), _type(std::move(type)) {}
    // The handle given to the plug-in is the address of this object, so a copy would be a
    // different parameter to it.
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;
    virtual ~Base() = default;

    virtual bool verifyHandle() { return true; }
    // The handle holds the address of the Base part. Code that receives one must cast it back to
    // Base* first and go on to a derived class from there, because reinterpret_cast adjusts no
    // address and the Base part need not lie at the start of a derived object. The handle also
    // drops const.
    OfxParamHandle getHandle() const { return reinterpret_cast<OfxParamHandle>(const_cast<Base*>(this)); }
    OfxPropertySetHandle getPropHandle() const { return _properties.getHandle(); }
    Property::Set& getProperties() { return _properties; }
    const Property::Set& getProperties() const { return _properties; }

    // Name and type are set by the constructor alone and have no setter.
    const std::string& getName() const { return _name; }
    const std::string& getType() const { return _type; }
    // This is the name held in the property. Instance::setParentInstance sets a separate pointer
    // and leaves this text as it is.
    const std::string& getParentName() const { return text(kOfxParamPropParent); }
    const std::string& getScriptName() const { return text(kOfxParamPropScriptName); }
    const std::string& getLabel() const { return text(kOfxPropLabel); }
    const std::string& getShortLabel() const { return text(kOfxPropShortLabel); }
    const std::string& getLongLabel() const { return text(kOfxPropLongLabel); }
    const std::string& getHint() const { return text(kOfxParamPropHint); }
    const std::string& getDoubleType() const { return text(kOfxParamPropDoubleType); }
    const std::string& getDefaultCoordinateSystem() const { return text(kOfxParamPropDefaultCoordinateSystem); }

    bool isHintInMarkdown() const { return flag(kOmbrixOfxPropDescriptionIsMarkdown); }
    bool getEnabled() const { return flag(kOfxParamPropEnabled); }
    bool getSecret() const { return flag(kOfxParamPropSecret); }
    bool getIsPersistent() const { return flag(kOfxParamPropPersistant); }
    bool getEvaluateOnChange() const { return flag(kOfxParamPropEvaluateOnChange); }
    bool getCanUndo() const { return flag(kOfxParamPropCanUndo); }
    bool getCanAnimate() const { return flag(kOfxParamPropAnimates); }

protected:
    Property::Set _properties;

private:
    const std::string& text(const char* property) const { return _properties.getStringProperty(property); }
    // Any value other than zero counts as true, so 1 and -1 both do.
    bool flag(const char* property) const { return _properties.getIntProperty(property) != 0; }

    std::string _name;
    std::string _type;
};

/// A parameter as the plug-in declares it.
class Descriptor : public Base {
public:
    /// Has only the properties that all types share, until `addStandardParamProps`.
    Descriptor(const std::string& type, const std::string& name);

    /// Adds the properties of the type, through the three steps below.
    void addStandardParamProps(const std::string& type);
    void addValueParamProps(const std::string& type, Property::TypeEnum valueType, int dimension);
    void addNumericParamProps(const std::string& type, Property::TypeEnum valueType, int dimension);
    void addInteractParamProps();

private:
    void addDimensionLabels(int dimension, std::string_view letters);
};

/// The parameters of an effect's descriptor or instance.
class BaseSet {
public:
    virtual ~BaseSet() = default;

    // The address is that of the BaseSet part, so a handle must be cast back to BaseSet* before
    // any cast to a derived set.
    OfxParamSetHandle getParamSetHandle() { return reinterpret_cast<OfxParamSetHandle>(this); }
    virtual Property::Set& getParamSetProps() = 0;
};

class SetDescriptor : public BaseSet {
public:
    /// Null for an unknown type. A name defined twice is listed twice, and finds the later descriptor.
    virtual Descriptor* paramDefine(const char* type, const char* name);
    virtual void addParam(const std::string& name, std::unique_ptr<Descriptor> descriptor);

    const std::map<std::string, Descriptor*, std::less<>>& getParams() const { return _params; }

    /// In the order of definition.
    const std::vector<std::unique_ptr<Descriptor>>& getParamList() const { return _paramList; }

private:
    // Points into _paramList and owns nothing. When a name is defined again the entry leads to the
    // later descriptor, while the earlier one stays alive in the list. The transparent std::less<>
    // allows a lookup by string_view without building a string.
    std::map<std::string, Descriptor*, std::less<>> _params;
    std::vector<std::unique_ptr<Descriptor>> _paramList;
};

}  // namespace OFX::Host::Param
