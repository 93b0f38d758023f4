#pragma once
// The one worker thread (an OffThread) of the password derivations that would stall the window:
// the password editor's checks, and the check of a typed word against a stored hash of more
// rounds than a new one takes. One job at a time, in the order given; each job's result goes on
// on the window thread, through a continuation posted back there.
#include <functional>
#include <memory>

namespace corvane {

// Runs work on the worker, then then() on the window thread, unless *alive has turned false
// meanwhile (its owner has gone). work must touch nothing but what it was given.
void runOffThread(std::shared_ptr<bool> alive, std::function<void()> work, std::function<void()> then);

} // namespace corvane
