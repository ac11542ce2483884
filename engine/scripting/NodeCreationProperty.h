#pragma once

#include <map>
#include <string>
#include <vector>

#include <QString>

namespace Scripting {

namespace detail {
template <class List, class Value>
void setListValue(List& values, const Value& value, int index) {
    if (index < 0) return;
    if (static_cast<std::size_t>(index) >= values.size()) values.resize(static_cast<std::size_t>(index) + 1);
    values[static_cast<std::size_t>(index)] = value;
}
}  // namespace detail

/// A value of a node-creation property that a script passes to `App::createNode`. The base carries none.
class NodeCreationProperty {
public:
    NodeCreationProperty() = default;
    virtual ~NodeCreationProperty() = default;
};

/// Each typed property holds a list. `setValue` ignores a negative index and grows the list up to an index beyond
/// its end, with zeros, false or empty strings.
class IntNodeCreationProperty : public NodeCreationProperty {
public:
    IntNodeCreationProperty(const std::vector<int>& values = std::vector<int>()) : _values(values) {}
    IntNodeCreationProperty(int value) : _values(1, value) {}
    ~IntNodeCreationProperty() override = default;

    const std::vector<int>& getValues() const { return _values; }
    void setValue(int value, int index = 0) { detail::setListValue(_values, value, index); }

private:
    std::vector<int> _values;
};

class BoolNodeCreationProperty : public NodeCreationProperty {
public:
    BoolNodeCreationProperty(bool value) : _values(1, value) {}
    BoolNodeCreationProperty(const std::vector<bool>& values = std::vector<bool>()) : _values(values) {}
    ~BoolNodeCreationProperty() override = default;

    const std::vector<bool>& getValues() const { return _values; }
    void setValue(bool value, int index = 0) { detail::setListValue(_values, value, index); }

private:
    std::vector<bool> _values;
};

class FloatNodeCreationProperty : public NodeCreationProperty {
public:
    FloatNodeCreationProperty(const std::vector<double>& values = std::vector<double>()) : _values(values) {}
    FloatNodeCreationProperty(double value) : _values(1, value) {}
    ~FloatNodeCreationProperty() override = default;

    const std::vector<double>& getValues() const { return _values; }
    void setValue(double value, int index = 0) { detail::setListValue(_values, value, index); }

private:
    std::vector<double> _values;
};

class StringNodeCreationProperty : public NodeCreationProperty {
public:
    StringNodeCreationProperty(const std::string& value) : _values(1, value) {}
    StringNodeCreationProperty(const std::vector<std::string>& values = std::vector<std::string>()) : _values(values) {}
    ~StringNodeCreationProperty() override = default;

    const std::vector<std::string>& getValues() const { return _values; }
    void setValue(const std::string& value, int index = 0) { detail::setListValue(_values, value, index); }

private:
    std::vector<std::string> _values;
};

/// Property names to values; `App` reads them in key order and never owns them.
using NodeCreationPropertyMap = std::map<QString, NodeCreationProperty*>;

}  // namespace Scripting
