// The per-thread apartment counter of the component model the engine's
// window and audio code initialise before use. Each thread keeps its own
// depth: the first initialisation enters the apartment, a repeated one
// reports that the thread is already in it, and every initialisation,
// repeated or not, is balanced by one uninitialisation.
#pragma once

namespace Nerova::Sys {

class ComApartment {
public:
    enum class Result {
        Initialised, ///< the thread entered the apartment
        AlreadyInitialised, ///< it was in it already; still to be balanced
    };

    /// Enters (or re-enters) the multithreaded apartment on this thread. Both
    /// results are successes.
    static Result initialize();
    /// Balances one initialisation of this thread; does nothing when the
    /// thread is not in the apartment.
    static void uninitialize();

    /// Unbalanced initialisations of the calling thread.
    static int threadDepth();
    /// Unbalanced initialisations of every thread together, so that a test can
    /// see that a thread which has ended left its apartment.
    static int processDepth();
};

} // namespace Nerova::Sys
