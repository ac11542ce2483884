#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace Ombrix::Test {

/// Makes damaged copies of a file, the same ones for the same seed on every machine: flipped bits, bytes and words
/// of telling values, numbers in text replaced by extreme ones, cut, repeated and removed ranges.
class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : _random(seed) {}

    /// One to four damages of `original`, which must not be empty.
    std::string mutate(const std::string& original);
    /// One to four numbers of a text replaced, which leaves the text well formed more often.
    std::string mutateNumbers(const std::string& original);

private:
    std::size_t below(std::size_t n) { return n == 0 ? 0 : _random() % n; }
    void damageOnce(std::string& bytes);
    void replaceNumber(std::string& text);

    std::mt19937_64 _random;
};

}  // namespace Ombrix::Test
