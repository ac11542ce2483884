/*
 * Builds the descriptors of plug-in parameters and gives each the properties that its type calls
 * for. paramDefine checks the type against one table, makes a Descriptor whose constructor adds
 * the properties common to all types, and lets addStandardParamProps add the rest. What is added
 * follows from the row's kind, value type and dimension, plus an optional list of the type's own.
 * The set keeps the descriptor in an owning list and finds it by name through a map.
 */
#include "hostsupport/param/Descriptor.h"

#include <optional>

namespace OFX::Host::Param {
namespace {

using Property::eDouble, Property::eInt, Property::ePointer, Property::eString, Property::PropSpecs;

// In these tables an entry gives name, type, dimension and, for some, a default, written as text
// even for numbers. The ones here go to every type that holds a value.
const PropSpecs valueProperties = {
    {kOfxParamPropIsAnimating, eInt, 1},
    {kOfxParamPropIsAutoKeying, eInt, 1},
    {kOfxParamPropPersistant, eInt, 1, "1"},
    {kOfxParamPropEvaluateOnChange, eInt, 1, "1"},
    {kOfxParamPropPluginMayWrite, eInt, 1},
    {kOfxParamPropCanUndo, eInt, 1, "1"},
    {kOfxParamPropCacheInvalidation, eString, 1, kOfxParamInvalidateValueChange},
};

const PropSpecs interactProperties = {
    {kOfxParamPropInteractV1, ePointer, 1},
    {kOfxParamPropInteractSize, eDouble, 2},
    {kOfxParamPropInteractSizeAspect, eDouble, 1, "1"},
    {kOfxParamPropInteractMinimumSize, eDouble, 2, "10"},
    {kOfxParamPropInteractPreferedSize, eInt, 2, "10"},
};

const PropSpecs stringProperties = {
    {kOfxParamPropStringMode, eString, 1, kOfxParamStringIsSingleLine},
    {kOfxParamPropStringFilePathExists, eInt, 1, "1"},
};

// A dimension of 0 leaves the number of values open, so the option lists can grow with each option
// that is added.
const PropSpecs choiceProperties = {
    {kOfxParamPropChoiceOption, eString, 0},
    {kOfxParamPropChoiceLabelOption, eString, 0},
    {kOfxParamPropChoiceEnum, eString, 0},
    {kOmbrixOfxParamPropChoiceCascading, eInt, 1},
    {kOmbrixOfxParamPropChoiceHostCanAddOptions, eInt, 1},
};

const PropSpecs stringChoiceProperties = {{kOfxParamPropChoiceEnum, eString, 0},
                                          {kOfxParamPropChoiceOption, eString, 0}};

const PropSpecs customProperties = {{kOfxParamPropCustomCallbackV1, ePointer, 1}};

const PropSpecs pageProperties = {
    {kOfxParamPropPageChild, eString, 0},
    {kOmbrixOfxPageParamPropInViewerContextIsToolbar, eInt, 1},
};

const PropSpecs groupProperties = {
    {kOfxParamPropGroupOpen, eInt, 1, "1"},
    {kFnOfxParamPropGroupIsTab, eInt, 1},
    {kOmbrixOfxGroupParamPropIsDialog, eInt, 1},
    {kOmbrixOfxPageParamPropInViewerContextIsToolbar, eInt, 1},
    {kOmbrixOfxParamPropInViewerContextCanHaveShortcut, eInt, 1},
};

const PropSpecs parametricProperties = {
    {kOfxParamPropParametricDimension, eInt, 1, "1"},
    {kOfxParamPropParametricUIColour, eDouble, 0},
    {kOfxParamPropParametricInteractBackground, ePointer, 1},
    {kOfxParamPropParametricRange, eDouble, 2},
    {kOfxParamPropParametricIsPeriodic, eInt, 1},
};

const PropSpecs pushButtonProperties = {{kOmbrixOfxParamPropInViewerContextCanHaveShortcut, eInt, 1}};

const PropSpecs booleanProperties = {
    {kOmbrixOfxPageParamPropInViewerContextIsToolbar, eInt, 1},
    {kOmbrixOfxParamPropInViewerContextCanHaveShortcut, eInt, 1},
    {kOmbrixOfxBooleanParamPropIsToggableButton, eInt, 1},
};

// Decides which groups of properties a type gets beyond the common ones. Integer, Double and
// Colour have limits and animate by default; Discrete has a value but neither of these; Button has
// the interact properties and its own; Container has just its own.
enum class Kind { Integer, Double, Colour, Discrete, Button, Container };

struct ParamType {
    std::string_view name;
    Kind kind;
    // Empty for types without a value, such as buttons and groups, whose dimension then goes
    // unused.
    std::optional<Property::TypeEnum> valueType;
    int dimension;
    const PropSpecs* ownProperties = nullptr;
};

// A type is standard when it has a row here. The parametric type has dimension 0, so the length of
// its default is open. RGBA is a Colour of four doubles, and Boolean is Discrete with one int.
const ParamType paramTypes[] = {
    {kOfxParamTypeInteger, Kind::Integer, eInt, 1},
    {kOfxParamTypeInteger2D, Kind::Integer, eInt, 2},
    {kOfxParamTypeInteger3D, Kind::Integer, eInt, 3},
    {kOfxParamTypeDouble, Kind::Double, eDouble, 1},
    {kOfxParamTypeDouble2D, Kind::Double, eDouble, 2},
    {kOfxParamTypeDouble3D, Kind::Double, eDouble, 3},
    {kOfxParamTypeParametric, Kind::Double, eDouble, 0, &parametricProperties},
    {kOfxParamTypeRGB, Kind::Colour, eDouble, 3},
    {kOfxParamTypeRGBA, Kind::Colour, eDouble, 4},
    {kOfxParamTypeBoolean, Kind::Discrete, eInt, 1, &booleanProperties},
    {kOfxParamTypeChoice, Kind::Discrete, eInt, 1, &choiceProperties},
    {kOfxParamTypeStrChoice, Kind::Discrete, eString, 1, &stringChoiceProperties},
    {kOfxParamTypeString, Kind::Discrete, eString, 1, &stringProperties},
    {kOfxParamTypeCustom, Kind::Discrete, eString, 1, &customProperties},
    {kOfxParamTypePushButton, Kind::Button, std::nullopt, 0, &pushButtonProperties},
    {kOfxParamTypeGroup, Kind::Container, std::nullopt, 0, &groupProperties},
    {kOfxParamTypePage, Kind::Container, std::nullopt, 0, &pageProperties},
};

const ParamType* findType(std::string_view name) {
    for (const ParamType& type : paramTypes) {
        if (type.name == name) return &type;
    }
    return nullptr;
}

bool isOfKind(std::string_view name, Kind kind) {
    const ParamType* type = findType(name);
    return type && type->kind == kind;
}

}  // namespace

bool isStandardType(std::string_view type) {
    return findType(type) != nullptr;
}

// True for the one-, two- and three-dimensional integer types. Boolean and choice also store an
// int but are Discrete, so they give false.
bool isIntParam(std::string_view type) {
    return isOfKind(type, Kind::Integer);
}

bool isColourParam(std::string_view type) {
    return isOfKind(type, Kind::Colour);
}

// Base takes the name first, the reverse of this constructor. Script name and labels start out as
// the parameter's name. Properties that depend on the type come only with a later call of
// addStandardParamProps.
Descriptor::Descriptor(const std::string& type, const std::string& name) : Base(name, type) {
    _properties.addProperties({
        {kOfxPropType, eString, 1, kOfxTypeParameter},
        {kOfxParamPropSecret, eInt, 1},
        {kOfxParamPropHint, eString, 1},
        {kOfxParamPropScriptName, eString, 1, name.c_str()},
        {kOfxParamPropParent, eString, 1},
        {kOfxParamPropEnabled, eInt, 1, "1"},
        {kOfxParamPropDataPtr, ePointer, 1},
        {kOfxParamPropType, eString, 1, type.c_str()},
        {kOfxPropName, eString, 1, name.c_str()},
        {kOfxPropLabel, eString, 1, name.c_str()},
        {kOfxPropShortLabel, eString, 1, name.c_str()},
        {kOfxPropLongLabel, eString, 1, name.c_str()},
        {kOfxPropIcon, eString, 2},
        {kOfxParamPropLayoutHint, eInt, 1},
        {kOfxParamPropLayoutPadWidth, eInt, 1},
        {kOmbrixOfxParamPropIsInstanceSpecific, eInt, 1},
        {kOmbrixOfxPropDescriptionIsMarkdown, eInt, 1},
        {kOmbrixOfxParamPropInViewerContextLayoutHint, eInt, 1},
        {kOmbrixOfxParamPropInViewerContextLayoutPadWidth, eInt, 1, "3"},
        {kOmbrixOfxParamPropInViewerContextLabel, eString, 1},
        {kOmbrixOfxParamPropInViewerContextSecret, eInt, 1},
    });
}

// For RGB this adds value properties of dimension 3, numeric ones and the interact ones. A push
// button skips the value part, and a group gets nothing but its own list. An unknown type adds
// nothing.
void Descriptor::addStandardParamProps(const std::string& type) {
    const ParamType* found = findType(type);
    if (!found) return;

    if (found->valueType) {
        addValueParamProps(type, *found->valueType, found->dimension);
        if (found->kind != Kind::Discrete) addNumericParamProps(type, *found->valueType, found->dimension);
    }
    if (found->kind != Kind::Container) addInteractParamProps();
    if (found->ownProperties) _properties.addProperties(*found->ownProperties);
    // Has to follow the line above, which creates the range property that this fills.
    if (type == kOfxParamTypeParametric) _properties.setDoubles(kOfxParamPropParametricRange, {0, 1});
}

void Descriptor::addValueParamProps(const std::string& type, Property::TypeEnum valueType, int dimension) {
    _properties.addProperties(valueProperties);
    _properties.createProperty({kOfxParamPropAnimates, eInt, 1, isOfKind(type, Kind::Discrete) ? "0" : "1"});
    _properties.createProperty({kOfxParamPropDefault, valueType, dimension});
}

void Descriptor::addNumericParamProps(const std::string& type, Property::TypeEnum valueType, int dimension) {
    // Plug-ins know the double limits at six digits, just inside the extremes of the type.
    const char* lowest = valueType == eDouble ? "-1.79769e+308" : "-2147483648";
    const char* highest = valueType == eDouble ? "1.79769e+308" : "2147483647";
    const bool colour = isColourParam(type);
    // Colours are displayed from 0 to 1 but keep the full range of a double as their limits; for
    // the other types the display range equals the limits.
    _properties.addProperties({
        {kOfxParamPropDisplayMin, valueType, dimension, colour ? "0" : lowest},
        {kOfxParamPropDisplayMax, valueType, dimension, colour ? "1" : highest},
        {kOfxParamPropMin, valueType, dimension, lowest},
        {kOfxParamPropMax, valueType, dimension, highest},
    });

    // Tests the value type, so colours get an increment and digits too. The test on the kind below
    // leaves them without a double type and coordinate system.
    if (valueType == eDouble) {
        _properties.addProperties({{kOfxParamPropIncrement, eDouble, 1, "1"}, {kOfxParamPropDigits, eInt, 1, "2"}});
    }
    if (isOfKind(type, Kind::Double)) {
        _properties.createProperty({kOfxParamPropDoubleType, eString, 1, kOfxParamDoubleTypePlain});
        _properties.createProperty({kOfxParamPropDefaultCoordinateSystem, eString, 1, kOfxParamCoordinatesCanonical});
        if (dimension == 1) _properties.createProperty({kOfxParamPropShowTimeMarker, eInt, 1});
        if (dimension == 3) _properties.createProperty({kOmbrixOfxParamTypeMatrix3x3, eInt, 1});
    }
    // Outside the test for the Double kind, so two-dimensional integers get it as well.
    if (dimension == 2) _properties.createProperty({kOmbrixOfxParamPropTypeRectangle, eInt, 1});
    if (dimension != 1) addDimensionLabels(dimension, colour ? "rgba" : "xyz");
}

void Descriptor::addInteractParamProps() {
    _properties.addProperties(interactProperties);
}

void Descriptor::addDimensionLabels(int dimension, std::string_view letters) {
    _properties.createProperty({kOfxParamPropDimensionLabel, eString, dimension});
    int index = 0;
    // Dimension 0, the parametric type, gets two labels, x and y. Dimension 3 cuts rgba to r, g
    // and b, one letter to each index.
    for (const char letter : letters.substr(0, dimension == 0 ? 2 : dimension)) {
        _properties.setStringProperty(kOfxParamPropDimensionLabel, std::string(1, letter), index++);
    }
}

// Null for an unknown type, and the set is then unchanged. Both arguments must be non-null C
// strings. The set owns the descriptor that the returned pointer leads to.
Descriptor* SetDescriptor::paramDefine(const char* type, const char* name) {
    if (!isStandardType(type)) return nullptr;
    auto descriptor = std::make_unique<Descriptor>(type, name);
    Descriptor* defined = descriptor.get();
    defined->addStandardParamProps(type);
    addParam(name, std::move(descriptor));
    return defined;
}

void SetDescriptor::addParam(const std::string& name, std::unique_ptr<Descriptor> descriptor) {
    // The list owns the descriptor and the map only points to it. A second parameter of the same
    // name takes over the map entry, while the first stays in the list.
    _params[name] = _paramList.emplace_back(std::move(descriptor)).get();
}

}  // namespace OFX::Host::Param
