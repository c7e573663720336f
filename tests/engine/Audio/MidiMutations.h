// Damaged MIDI files for the robustness tests: a valid file with a few
// random byte changes, cuts, insertions and huge length fields, the same on
// every run.
#pragma once

#include "support/AudioFixtures.h"

#include <functional>
#include <iterator>
#include <random>
#include <vector>

namespace Nerova::Test {

inline std::vector<Fixtures::Bytes> mutatedMidiFiles(
    const Fixtures::Bytes& original, int count, uint32_t seed)
{
    std::mt19937 random(seed);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    const std::function<void(Fixtures::Bytes&)> mutations[] = {
        [&](Fixtures::Bytes& f) { f[pick(f.size())] = static_cast<uint8_t>(random()); },
        [&](Fixtures::Bytes& f) { f[pick(f.size())] ^= static_cast<uint8_t>(1u << pick(8)); },
        [&](Fixtures::Bytes& f) { f.resize(pick(f.size())); },
        [&](Fixtures::Bytes& f) {
            f.insert(f.begin() + static_cast<long>(pick(f.size())), static_cast<uint8_t>(random()));
        },
        [&](Fixtures::Bytes& f) { f.erase(f.begin() + static_cast<long>(pick(f.size()))); },
        [&](Fixtures::Bytes& f) {
            if (f.size() > 22) {
                f[18 + pick(4)] = 0xFF; // the first track's length
            }
        },
    };
    std::vector<Fixtures::Bytes> files;
    for (int i = 0; i < count; ++i) {
        Fixtures::Bytes file = original;
        for (size_t n = 1 + pick(3); n > 0 && !file.empty(); --n) {
            mutations[pick(std::size(mutations))](file);
        }
        files.push_back(std::move(file));
    }
    return files;
}

} // namespace Nerova::Test
