#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Ombrix {

/// A table of named entry points, handed over by the program or read from a dynamic library.
class LibraryBinary {
public:
    enum LibraryTypeEnum { eLibraryTypeExternal, eLibraryTypeBuiltin };
    using Function = void (*)();

    explicit LibraryBinary(LibraryTypeEnum type);
    explicit LibraryBinary(const std::map<std::string, Function>& functions);
    explicit LibraryBinary(const std::string& libraryPath, const std::vector<std::string>& funcNames = {});
    ~LibraryBinary();
    LibraryBinary(const LibraryBinary&) = delete;
    LibraryBinary& operator=(const LibraryBinary&) = delete;

    /// Opens the library of an external table. A failure is printed.
    bool loadBinary(const std::string& libraryPath);
    /// Adds the named symbols of the open library. False when one is missing, which is printed; the others are kept.
    bool loadFunctions(const std::vector<std::string>& funcNames);
    /// Whether a library is open.
    bool isValid() const { return _library != nullptr; }

    /// `T` is the entry's real type.
    template <typename T>
    std::pair<bool, T> findFunction(const std::string& functionName) const {
        const auto found = _functions.find(functionName);
        if (found == _functions.end()) return {false, nullptr};
        return {true, reinterpret_cast<T>(found->second)};
    }

private:
    LibraryTypeEnum _type;
    void* _library = nullptr;
    std::string _name;
    std::map<std::string, Function> _functions;
};

}  // namespace Ombrix
