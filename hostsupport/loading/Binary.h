#pragma once

#include <cstdint>
#include <string>

namespace OFX {

/// A dynamic library, open while it has users.
class Binary {
public:
    /// Takes the file's status without opening it.
    explicit Binary(std::string path);
    ~Binary() { unload(); }
    Binary(const Binary&) = delete;
    Binary& operator=(const Binary&) = delete;

    /// The time is in seconds. False, with both 0, when the file cannot be examined.
    static bool getFileModTimeAndSize(const std::string& path, int64_t& time, int64_t& size);

    const std::string& getPath() const { return _path; }
    int64_t getTime() const { return _time; }
    int64_t getSize() const { return _size; }
    bool isLoaded() const { return _handle != nullptr; }

    /// An invalid binary is never opened.
    bool isInvalid() const { return _invalid; }
    void setInvalid() { _invalid = true; }

    /// A failure is written to standard error and makes the binary invalid.
    void load();
    void unload();

    /// Null when the library is not open or lacks the symbol.
    void* findSymbol(const std::string& name) const;

    /// The first user opens the library and the last one closes it.
    void ref();
    void unref();

private:
    std::string _path;
    int64_t _time = 0;
    int64_t _size = 0;
    bool _invalid = false;
    void* _handle = nullptr;
    int _users = 0;
};

}  // namespace OFX
