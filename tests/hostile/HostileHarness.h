#pragma once
// The hostile-input harness: every parser a peer or the service reaches is a
// target with a corpus folder of its own under tests/hostile/ (made by
// gen_corpus.py; pictures/ by its own generator). Each input of the corpus
// runs once, then seeded random mutations of them run for a time budget.
//
// Budget and seed come from the environment, so CI stays short and a
// developer can run long:
//   VELTRA_HOSTILE_SECONDS  mutation time per target (default 2; 0: corpus only)
//   VELTRA_HOSTILE_SEED     first seed (default 38); a run prints the seed it used
//   e.g. VELTRA_HOSTILE_SECONDS=600 ./build/tests/hostile/hostile_tests --gtest_filter='*Messages*'
// A failing input is written to hostile-failure-<target>.bin in the working
// folder, to be replayed or added to the corpus.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veltra::test::hostile {

struct Target {
    std::string name;  // its corpus folder under tests/hostile/
    // What the client does with one input. Returns what went wrong (an
    // invariant that does not hold), or empty. It must neither crash nor hang.
    std::function<std::string(std::string_view input)> feed;
};

// Every file of the target's folder, in name order.
std::vector<std::string> LoadCorpus(const std::string& name);

// One mutation of input: bytes flipped, cut, repeated or spliced, a JSON
// token replaced by a hostile one (huge numbers, absurd times, direction
// controls, spoofed set ids), a binary field set to an extreme (a picture's
// declared size), or a piece of another corpus input.
std::string Mutate(std::string_view input, const std::vector<std::string>& corpus, unsigned long long& state);

// Runs the corpus, then mutations for the budget. Reports the first failing
// input as a test failure; returns how many inputs ran.
std::size_t Exercise(const Target& target);

}  // namespace veltra::test::hostile
