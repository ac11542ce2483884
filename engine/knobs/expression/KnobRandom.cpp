// Projects rely on these exact sequences.

#include "engine/knobs/expression/KnobRandom.h"

#include <cstring>

#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/expression/ExpressionScope.h"
#include "engine/knobs/expression/KnobExpressions.h"

namespace Ombrix {
namespace {

/// Thomas Wang's integer hash.
std::uint32_t hash(std::uint32_t x) {
    // Arithmetic wraps at 32 bits and each step can be undone, so different inputs never share a
    // result. The 61 keeps zero from hashing to itself.
    x = (x ^ 61U) ^ (x >> 16);
    x *= 9U;
    x ^= x >> 4;
    x *= 0x27D4EB2DU;
    return x ^ (x >> 15);
}

std::uint32_t seededState(const KnobI& knob, double time, std::uint32_t seed) {
    // Times that round to the same float get the same state. The sum below may wrap.
    const auto narrowTime = static_cast<float>(time);
    std::uint32_t timeBits = 0;
    std::memcpy(&timeBits, &narrowTime, sizeof timeBits);
    const KnobHolder* holder = knob.getHolder();
    return timeBits + seed + static_cast<std::uint32_t>(holder ? holder->getRandomSeedHash() : 0);
}

void storeState(const KnobI& knob, KnobExpressions& expressions, std::uint32_t state) {
    // Inside a run the state belongs to that run and ends with it; outside, it stays with the
    // parameter.
    if (ExpressionScope* scope = ExpressionScope::find(knob)) {
        scope->randomState = state;
    } else {
        expressions.lastRandomSeed = state;
    }
}

/// The number that follows `state`.
double draw(const KnobI& knob, KnobExpressions& expressions, std::uint32_t state, double min, double max) {
    state = hash(state);
    storeState(knob, expressions, state);
    // A state of 0x80000000 is half of the range, so 0 to 10 gives 5.
    return (max - min) * 0x1p-32 * state + min;
}

}  // namespace

std::uint32_t initialRandomState(const KnobI& knob, double time, int dimension) {
    // The run's first random() hashes this state again, so the same time, dimension and holder
    // hash repeat the same numbers.
    return seededState(knob, time, hash(dimension));
}

void KnobI::randomSeed(double time, unsigned int seed) const {
    storeState(*this, *_expressions, seededState(*this, time, seed));
}

double KnobI::random(double min, double max) const {
    const ExpressionScope* scope = ExpressionScope::find(*this);
    return draw(*this, *_expressions, scope ? scope->randomState : _expressions->lastRandomSeed.load(), min, max);
}

double KnobI::random(double min, double max, double time, unsigned int seed) const {
    // Gives what randomSeed() followed by random(min, max) would, and later unseeded draws go on
    // from here.
    return draw(*this, *_expressions, seededState(*this, time, seed), min, max);
}

int KnobI::randomInt(int min, int max) const {
    // The cast cuts toward zero, so 0 to 10 gives 0 to 9: a draw of 9.99 becomes 9.
    return static_cast<int>(random(min, max));
}

int KnobI::randomInt(int min, int max, double time, unsigned int seed) const {
    return static_cast<int>(random(min, max, time, seed));
}

}  // namespace Ombrix
