#include "hostsupport/loading/Binary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <iostream>

namespace OFX {

Binary::Binary(std::string path) : _path(std::move(path)) {
    _invalid = !getFileModTimeAndSize(_path, _time, _size);
}

bool Binary::getFileModTimeAndSize(const std::string& path, int64_t& time, int64_t& size) {
    struct stat status {};
    const bool found = ::stat(path.c_str(), &status) == 0;
    time = found ? status.st_mtime : 0;
    size = found ? status.st_size : 0;
    return found;
}

void Binary::load() {
    if (_invalid || _handle) return;
    _handle = dlopen(_path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!_handle) {
        std::cerr << "couldn't open library " << _path << " because " << dlerror() << std::endl;
        _invalid = true;
    }
}

void Binary::unload() {
    if (_handle) dlclose(_handle);
    _handle = nullptr;
}

void* Binary::findSymbol(const std::string& name) const {
    return _handle ? dlsym(_handle, name.c_str()) : nullptr;
}

void Binary::ref() {
    if (_users++ == 0) load();
}

void Binary::unref() {
    if (_users > 0 && --_users == 0) unload();
}

}  // namespace OFX
