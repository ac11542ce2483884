/*
 * Computes a CRC-64 bytewise, highest bit first, with a table built at compile time.
 */
#include "engine/cache/Hash64.h"

#include <QString>
#include <array>

namespace Ombrix {
namespace {

constexpr std::array<std::uint64_t, 256> makeCrcTable() {
    constexpr std::uint64_t kPolynomial = 0x42F0E1EBA9EA3693;
    std::array<std::uint64_t, 256> table{};
    for (std::uint64_t i = 0; i < table.size(); ++i) {
        std::uint64_t remainder = i << 56;
        // For i = 1 the set bit leaves the top on the eighth shift, so table[1] equals
        // kPolynomial.
        for (int bit = 0; bit < 8; ++bit) remainder = (remainder << 1) ^ (remainder >> 63 ? kPolynomial : 0);
        table[i] = remainder;
    }
    return table;
}

constexpr auto kCrcTable = makeCrcTable();

}  // namespace

void Hash64::appendWord(std::uint64_t word) {
    // Consumes the word from its lowest byte up, whatever the machine's byte order.
    for (int byte = 0; byte < 8; ++byte, word >>= 8) _crc = (_crc << 8) ^ kCrcTable[(_crc >> 56) ^ (word & 0xFF)];
}

void Hash64_appendQString(Hash64* hash, const QString& text) {
    for (const QChar unit : text) hash->append(unit.unicode());
}

}  // namespace Ombrix
