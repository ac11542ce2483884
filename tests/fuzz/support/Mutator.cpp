/*
 * Damages a copy of the input by one to four random edits. Both entry points draw from the one
 * generator through below(), so a result depends on the seed and on the calls made before it;
 * adding or reordering a draw changes the later ones.
 */
#include "tests/fuzz/support/Mutator.h"

#include <cctype>
#include <cstring>
#include <iterator>

namespace Ombrix::Test {
namespace {

const unsigned char kBytes[] = {0x00, 0xff, 0x7f, 0x80, 0x01, '<', '>', '"', '&', '/', '9', '-', '\n'};
const std::uint64_t kWords[] = {0,           ~std::uint64_t{0}, std::uint64_t{1} << 40, 0x7fffffff,
                                0x80000000u, 0xffffffffu,       1000000000,             std::uint64_t{1} << 62};
// Several sit just past a 32-bit limit: 2147483648 is one above the signed maximum, -2147483649
// one below the minimum.
const char* const kNumbers[] = {"0",  "-1", "4294967295", "2147483648", "18446744073709551615", "999999999999",
                                "-2147483649", "1e308", "nan", "-inf", "1000000000", "65536"};

}  // namespace

std::string Mutator::mutate(const std::string& original) {
    std::string bytes = original;
    // A cut or removal can leave nothing, and damageOnce needs a byte to index, so emptiness ends
    // the loop early.
    for (std::size_t n = 1 + below(4); n > 0 && !bytes.empty(); --n) damageOnce(bytes);
    return bytes;
}

std::string Mutator::mutateNumbers(const std::string& original) {
    std::string text = original;
    for (std::size_t n = 1 + below(4); n > 0; --n) replaceNumber(text);
    return text;
}

void Mutator::damageOnce(std::string& bytes) {
    const std::size_t at = below(bytes.size());
    switch (below(8)) {
        case 0:
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << below(8)));
            break;
        case 1:
            bytes[at] = static_cast<char>(kBytes[below(std::size(kBytes))]);
            break;
        case 2: {
            const std::uint64_t word = kWords[below(std::size(kWords))];
            // Clamped so that the copy stays inside the string: with 3 bytes left, 3 are written.
            const std::size_t width = std::min<std::size_t>(bytes.size() - at, below(2) ? 8 : 4);
            std::memcpy(&bytes[at], &word, width);
            break;
        }
        case 3:
        case 4:
            replaceNumber(bytes);
            break;
        case 5:
            bytes.erase(at, 1 + below(16));
            break;
        case 6: {
            const std::size_t from = below(bytes.size());
            // substr returns a separate string, so inserting into its own source is well defined.
            bytes.insert(at, bytes.substr(from, 1 + below(64)));
            break;
        }
        default:
            bytes.resize(at);
            break;
    }
}

void Mutator::replaceNumber(std::string& text) {
    // The first run of digits from a random place on, with its sign.
    std::size_t start = below(text.size());
    while (start < text.size() && !std::isdigit(static_cast<unsigned char>(text[start]))) ++start;
    // The search does not wrap round, so digits before the random place are not found and the text
    // stays unchanged.
    if (start == text.size()) return;
    std::size_t end = start;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
    // Starting inside "12345" at the 3 replaces only "345".
    if (start > 0 && text[start - 1] == '-') --start;
    text.replace(start, end - start, kNumbers[below(std::size(kNumbers))]);
}

}  // namespace Ombrix::Test
