#include "OutputTestRig.h"

#include "support/ResourceLimits.h"

#include <Nerova/Audio/XAudio2/DecoderReadTurns.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

using namespace OutputTest;
namespace Fx = Nerova::Fixtures;

// Records made while memory runs out, each step with a little more room:
// one attempt finds room for the record but none for the shared pointer's
// own bookkeeping, whose failure hands the record to its deleter at once.
// The deleter forgets the record under the lock that making it holds, so
// it must not be called from inside it: the engine's polling thread
// waited on itself for ever there when a streamed sound started short of
// memory. Every attempt gives a record or throws, and the process ends.
TEST(DecoderReadTurns, AMakingThatRunsOutOfMemoryFailsWithoutHanging)
{
    NEROVA_SKIP_UNLESS_LIMITS_CAN_BE_TESTED();
    const int status = Fx::runInChild([]() -> int {
        // A hang here is the fault: the signal ends the child instead.
        alarm(10);
        constexpr int Attempts = 2000;
        std::vector<RefPtr<TestDecoder>> decoders;
        for (int i = 0; i < Attempts; ++i) {
            decoders.emplace_back(new TestDecoder(std::vector<int16_t>(16), 1, 8000));
        }
        std::vector<std::shared_ptr<DecoderReadTurns>> records;
        records.reserve(Attempts);
        // Crumbs of memory, given back one at a time once everything else
        // is taken: the room grows by a few bytes a try.
        std::vector<void*> crumbs(8 * Attempts);
        for (void*& crumb : crumbs) {
            crumb = std::malloc(16);
        }
        int failed = 0;
        {
            Fx::MemoryHog hog;
            Fx::setAddressSpaceLimit(Fx::addressSpaceInUse() + 16 * 1024 * 1024);
            hog.takeEverything();
            // Each decoder is tried until it has its record, so the tries
            // meet every point of the making at which memory can run out.
            std::size_t next = 0;
            while (next < decoders.size() && !crumbs.empty()) {
                try {
                    records.push_back(DecoderReadTurns::of(decoders[next].get()));
                    ++next;
                } catch (const std::bad_alloc&) {
                    ++failed;
                }
                std::free(crumbs.back());
                crumbs.pop_back();
            }
        }
        Fx::setAddressSpaceLimit(0);
        // Once memory is back, each decoder has its one record.
        const bool shared =
            DecoderReadTurns::of(decoders.back().get()) == DecoderReadTurns::of(decoders.back().get());
        return failed > 0 && shared ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
