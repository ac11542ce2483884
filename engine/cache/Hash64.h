#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

class QString;

namespace Ombrix {

/// The engine's hash: the CRC-64 of ECMA-182 over a sequence of little-endian 64-bit words.
/// The files of the disk cache are named by it, so its values must never change.
class Hash64 {
public:
    /// Appends one word: the value's bit pattern, zero-extended.
    template <typename T>
    void append(T value) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(std::uint64_t));
        std::uint64_t word = 0;
        std::memcpy(&word, &value, sizeof(T));
        appendWord(word);
    }

    /// Makes value() the hash of every word appended so far; 0 when there is none.
    void computeHash() { _hash = _crc; }
    std::uint64_t value() const { return _hash; }
    void reset() { *this = {}; }

private:
    void appendWord(std::uint64_t word);

    std::uint64_t _crc = 0;
    std::uint64_t _hash = 0;
};

/// Appends each UTF-16 code unit of `text` as one word.
void Hash64_appendQString(Hash64* hash, const QString& text);

}  // namespace Ombrix
