/*
 * Fills a map from names to function pointers, which lookups then read without touching the
 * library again. An external table must open its library before it loads symbols, and the pointers
 * hold only while that library stays open. A built-in table has no library, so `isValid` is false
 * for it even when it has entries.
 */
#include "engine/app/plugins/LibraryBinary.h"

#include <dlfcn.h>

#include <iostream>

namespace Ombrix {

LibraryBinary::LibraryBinary(LibraryTypeEnum type) : _type(type) {}

LibraryBinary::LibraryBinary(const std::map<std::string, Function>& functions)
    : _type(eLibraryTypeBuiltin), _functions(functions) {}

LibraryBinary::LibraryBinary(const std::string& libraryPath, const std::vector<std::string>& funcNames)
    : _type(eLibraryTypeExternal) {
    if (loadBinary(libraryPath)) loadFunctions(funcNames);
}

LibraryBinary::~LibraryBinary() {
    if (_library) dlclose(_library);
}

bool LibraryBinary::loadBinary(const std::string& libraryPath) {
    if (_type != eLibraryTypeExternal) {
        std::cout << "Trying to load a binary but the library is a built-in library." << std::endl;
        return false;
    }
    // The old pointers lead into the library that is about to be closed, so they go first.
    _functions.clear();
    if (_library) dlclose(_library);
    _name = libraryPath;
    // RTLD_LOCAL keeps the symbols out of the lookups of libraries opened later, so two of them
    // may use the same names.
    _library = dlopen(libraryPath.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!_library) std::cout << "Couldn't open library " << libraryPath << ": " << dlerror() << std::endl;
    return isValid();
}

bool LibraryBinary::loadFunctions(const std::vector<std::string>& funcNames) {
    bool foundAll = true;
    for (const std::string& name : funcNames) {
        // With no library open, each name counts as missing.
        if (void* address = _library ? dlsym(_library, name.c_str()) : nullptr) {
            _functions.emplace(name, reinterpret_cast<Function>(address));
        } else {
            std::cout << "Couldn't find function " << name << " in binary " << _name << std::endl;
            foundAll = false;
        }
    }
    return foundAll;
}

}  // namespace Ombrix
