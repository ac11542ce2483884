#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ofx/Ofx.h"

namespace OFX::Host::Property {

/// A failure that a suite hands to the plug-in as a status.
class Exception : public std::exception {
public:
    explicit Exception(OfxStatus status) : _status(status) {}

    OfxStatus getStatus() const { return _status; }
    const char* what() const noexcept override;

private:
    OfxStatus _status;
};

enum TypeEnum : int { eInt, eDouble, eString, ePointer };

/// The names of the types in the plug-in cache file, by TypeEnum.
inline constexpr const char* gTypeNames[] = {"int", "double", "string", "pointer"};

/// Computes a property's values each time that they are read, on the reading thread. The defaults answer empty values.
class GetHook {
public:
    virtual ~GetHook() = default;

    /// The string must outlive the call: its characters are handed to the plug-in.
    virtual const std::string& getStringProperty(const std::string& name, int index) const;
    /// By default, `getStringProperty` for each index.
    virtual void getStringPropertyN(const std::string& name, const char** values, int count) const;
    virtual int getIntProperty(const std::string& name, int index) const;
    virtual void getIntPropertyN(const std::string& name, int* values, int count) const;
    virtual double getDoubleProperty(const std::string& name, int index) const;
    virtual void getDoublePropertyN(const std::string& name, double* values, int count) const;
    virtual void* getPointerProperty(const std::string& name, int index) const;
    virtual void getPointerPropertyN(const std::string& name, void** values, int count) const;

    /// Asked only of properties of variable dimension.
    virtual int getDimension(const std::string& name) const;
    virtual void reset(const std::string& name);
};

/// Hears of each write, after it.
class NotifyHook {
public:
    virtual ~NotifyHook() = default;

    /// With the index when a single value was written, otherwise with the number of values.
    virtual void notify(const std::string& name, bool singleValue, int indexOrCount) = 0;
};

/// A named list of values of one type. Hooks are borrowed.
class Property {
public:
    virtual ~Property() = default;
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    const std::string& getName() const { return _name; }
    TypeEnum getType() const { return _type; }

    /// The declared number of values; 0 when it is variable.
    int getFixedDimension() const { return _dimension; }

    GetHook* getGetHook() const { return _getHook; }
    void setGetHook(GetHook* hook) { _getHook = hook; }
    void addNotifyHook(NotifyHook* hook) { _notifyHooks.push_back(hook); }

    /// Copies the values and the default, but not the hooks.
    virtual std::unique_ptr<Property> deepCopy() const = 0;

    /// The number of values that a reader sees.
    virtual int getDimension() const = 0;

    /// Restores the default; with a get hook, resets the hook and stores what it then answers.
    virtual void reset() = 0;

    /// A stored value as text, whatever the locale. Doubles have six significant digits.
    virtual std::string getStringValue(int index) const = 0;

    /// Stores the value that `text` starts with, or the empty value. A pointer becomes null.
    virtual void setStringValue(const char* text, int index) = 0;

protected:
    Property(std::string name, TypeEnum type, int dimension);

    void notify(bool singleValue, int indexOrCount);

private:
    std::string _name;
    TypeEnum _type;
    int _dimension;
    GetHook* _getHook = nullptr;
    std::vector<NotifyHook*> _notifyHooks;
};

/// A value type: how it is stored, how a plug-in sees it, and how it is returned.
template <TypeEnum Code, class Stored, class Api = Stored, class Returned = Stored>
struct ValueType {
    static constexpr TypeEnum kType = Code;
    using Type = Stored;
    using ApiType = Api;
    using ReturnType = Returned;
    static inline const Stored kEmpty{};

    static Api toApi(const Stored& value) {
        if constexpr (Code == eString) {
            return value.c_str();
        } else {
            return value;
        }
    }
};

using IntValue = ValueType<eInt, int>;
using DoubleValue = ValueType<eDouble, double>;
using StringValue = ValueType<eString, std::string, const char*, const std::string&>;
using PointerValue = ValueType<ePointer, void*>;

/// An index outside the stored values throws kOfxStatErrBadIndex. The `Raw` reads ignore the get hook.
template <class V>
class PropertyTemplate final : public Property {
public:
    using Type = typename V::Type;
    using ApiType = typename V::ApiType;
    using ReturnType = typename V::ReturnType;

    /// A property of variable dimension (0) starts with no values.
    PropertyTemplate(std::string name, int dimension, Type defaultValue);

    ReturnType getValue(int index) const;
    ReturnType getValueRaw(int index) const;

    /// Entries beyond the stored values are left as they are.
    void getValueN(ApiType* values, int count) const;
    void getValueNRaw(ApiType* values, int count) const;
    const std::vector<Type>& getValues() const { return _values; }

    /// A property of variable dimension grows to hold the index.
    void setValue(Type value, int index);

    /// Replaces the list when the dimension is variable, and its first `count` values when it is fixed.
    void setValueN(const ApiType* values, int count);

    std::unique_ptr<Property> deepCopy() const override;
    int getDimension() const override;
    void reset() override;
    std::string getStringValue(int index) const override;
    void setStringValue(const char* text, int index) override;

private:
    int size() const { return static_cast<int>(_values.size()); }

    Type _default;
    std::vector<Type> _values;
};

using Int = PropertyTemplate<IntValue>;
using Double = PropertyTemplate<DoubleValue>;
using String = PropertyTemplate<StringValue>;
using Pointer = PropertyTemplate<PointerValue>;

/// One row of a table of properties. Plug-ins may write any property: none is protected.
struct PropSpec {
    const char* name;
    TypeEnum type;
    int dimension;                       ///< 0 for a variable number of values
    const char* defaultValue = nullptr;  ///< as text; null for the type's empty value
};

/// Null for a type outside TypeEnum.
std::unique_ptr<Property> makeProperty(const PropSpec& spec);

}  // namespace OFX::Host::Property
