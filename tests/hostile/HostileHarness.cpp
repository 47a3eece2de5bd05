/*
 * Feeds a target with the files of its corpus folder and then with mutations of them, until an
 * input fails or the time budget is spent. Exercise drives the run: it loads the corpus, passes
 * each input to the target's feed, and then repeatedly has Mutate change a randomly picked one.
 * The random choices all draw on one generator state, seeded once per Exercise call and passed by
 * reference, so the order of draws is part of what a seed reproduces. Adding or reordering a draw
 * changes the inputs that follow from the same seed.
 */
#include "tests/hostile/HostileHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace veltra::test::hostile {
namespace {

namespace fs = std::filesystem;

// What JSON values and texts a hostile peer likes to send.
constexpr std::array<std::string_view, 30> kTokens = {
    "0",
    "-1",
    "1",
    "2147483647",
    "2147483648",
    "-2147483649",
    "9223372036854775807",
    "-9223372036854775808",
    "18446744073709551616",
    "1e308",
    "-1e308",
    "1e-320",
    "null",
    "true",
    "[]",
    "{}",
    "\"\"",
    "\"99999999999999-03-12T01:05:04Z\"",
    "\"9999-12-31T23:59:59Z\"",
    "\"-2147483648-01-01\"",
    "\"99999999999999999999\"",
    "\"set|S1|-5|2|g\"",
    "\"set|S1|2147483647|2|g\"",
    "\"set|S1|0|-2147483648|g\"",
    "\"report.pdf\\u202Eexe.sh\"",
    "\"\\u2066\\u2069\\ud800\"",
    "\"../../x\"",
    "\"\\u0000\"",
    "\"\\udfff\\ud83d\"",
    "[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]",
};

// The caller's state is the whole generator: each call moves it by a fixed step and returns a
// scrambled copy.
std::uint64_t Next(unsigned long long& state)
{
    // splitmix64: a small generator whose runs repeat from the seed on every platform.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A number from 0 to n - 1. For n == 0 it returns 0 without drawing, which also avoids a division
// by zero.
std::size_t Below(unsigned long long& state, std::size_t n)
{
    return n == 0 ? 0 : static_cast<std::size_t>(Next(state) % n);
}

// The span of the JSON token (number, literal or string) at or after `at`.
std::pair<std::size_t, std::size_t> TokenAt(std::string_view text, std::size_t at)
{
    while (at < text.size() && std::string_view("{}[],: \n\t").find(text[at]) != std::string_view::npos) ++at;
    // Length 0 at the text's end means no token was found; Mutate tests the start before
    // replacing.
    if (at >= text.size()) return {text.size(), 0};
    std::size_t end = at + 1;
    if (text[at] == '"') {
        while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
        end = std::min(end + 1, text.size());
    } else {
        while (end < text.size() && std::string_view("{}[],: \n\t").find(text[end]) == std::string_view::npos) ++end;
    }
    // The span begins where the scan landed, not at the token's own start: position 2 in 1234
    // yields only 34.
    return {at, end - at};
}

unsigned long long SeedFromEnv()
{
    const char* text = std::getenv("VELTRA_HOSTILE_SEED");
    return text ? std::strtoull(text, nullptr, 10) : 38;
}

double SecondsFromEnv()
{
    const char* text = std::getenv("VELTRA_HOSTILE_SECONDS");
    return text ? std::strtod(text, nullptr) : 2.0;
}

std::string Printable(std::string_view input)
{
    std::string out;
    // The unsigned type keeps bytes from 0x80 up positive, so each prints as exactly two hex
    // digits and fits the five-character buffer with its terminator.
    for (unsigned char c : input.substr(0, 400)) {
        if (c >= 0x20 && c < 0x7f) out += static_cast<char>(c);
        else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return input.size() > 400 ? out + "..." : out;
}

}  // namespace

std::vector<std::string> LoadCorpus(const std::string& name)
{
    const fs::path folder = fs::path(VELTRA_HOSTILE_DIR) / name;
    std::vector<fs::path> files;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file()) files.push_back(entry.path());
    // Directory iteration has no specified order. Sorting keeps the corpus indexes stable, which a
    // repeated seed relies on.
    std::sort(files.begin(), files.end());
    std::vector<std::string> corpus;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return corpus;
}

std::string Mutate(std::string_view input, const std::vector<std::string>& corpus, unsigned long long& state)
{
    std::string out(input);
    const int steps = 1 + static_cast<int>(Below(state, 4));
    for (int step = 0; step < steps; ++step) {
        // The position may equal the size, so inserts can append and an empty string still has a
        // valid position.
        const std::size_t at = Below(state, out.size() + 1);
        // Token replacement holds two of the eight values, which makes it twice as likely as each
        // other change.
        switch (Below(state, 8)) {
        case 0:  // a JSON token becomes a hostile one
        case 1: {
            const auto [start, length] = TokenAt(out, at);
            if (start < out.size()) out.replace(start, length, kTokens[Below(state, kTokens.size())]);
            break;
        }
        case 2:  // a token inserted anywhere
            out.insert(at, kTokens[Below(state, kTokens.size())]);
            break;
        case 3:  // bits flipped
            if (!out.empty()) out[Below(state, out.size())] ^= static_cast<char>(1u << Below(state, 8));
            break;
        case 4:  // a piece cut out
            out.erase(at, Below(state, 64));
            break;
        case 5: {  // a piece repeated
            // The piece is a copy, so the inserts don't disturb it. The size is tested before each
            // insert, so repeating can pass the limit by at most one piece of 63 bytes.
            const std::string piece = out.substr(at, Below(state, 64));
            for (std::size_t n = Below(state, 16); n > 0 && out.size() < 200'000; --n) out.insert(at, piece);
            break;
        }
        case 6: {  // a binary size or count field set to an extreme, in either byte order
            static constexpr std::array<std::uint32_t, 6> kExtremes = {0, 1, 0x7F, 0x7FFF, 0x8000, 0xFFFFFFFF};
            const std::uint32_t value = kExtremes[Below(state, kExtremes.size())];
            // The width is 1, 2 or 4 bytes.
            const std::size_t width = std::size_t{1} << Below(state, 3);
            const bool bigEndian = Below(state, 2) == 0;
            for (std::size_t i = 0; i < width && at + i < out.size(); ++i) {
                // With 0x7FFF and width 2, big-endian shifts of 8 and 0 write 7F FF, and
                // little-endian shifts of 0 and 8 write FF 7F. A narrower width keeps only the low
                // bytes, and a field that runs past the end is cut short.
                const std::size_t shift = 8 * (bigEndian ? width - 1 - i : i);
                out[at + i] = static_cast<char>(value >> shift);
            }
            break;
        }
        default: {  // a piece of another input spliced in
            if (corpus.empty()) break;
            const std::string& other = corpus[Below(state, corpus.size())];
            const std::size_t from = Below(state, other.size() + 1);
            out.insert(at, other.substr(from, Below(state, 256)));
            break;
        }
        }
    }
    return out;
}

std::size_t Exercise(const Target& target)
{
    const std::vector<std::string> corpus = LoadCorpus(target.name);
    EXPECT_FALSE(corpus.empty()) << "no corpus under tests/hostile/" << target.name;
    std::size_t runs = 0;
    // Returns true on a problem, and both loops below then stop, so the saved file holds the input
    // that was reported.
    const auto fails = [&](std::string_view input) {
        ++runs;
        const std::string problem = target.feed(input);
        if (problem.empty()) return false;
        std::ofstream("hostile-failure-" + target.name + ".bin", std::ios::binary) << input;
        ADD_FAILURE() << target.name << ": " << problem << "\n  input: " << Printable(input);
        return true;
    };
    for (const std::string& input : corpus)
        if (fails(input)) return runs;

    unsigned long long state = SeedFromEnv();
    const auto budget = std::chrono::duration<double>(SecondsFromEnv());
    const auto start = std::chrono::steady_clock::now();
    // Printed before the first draw, while state still equals the seed.
    std::printf("[ hostile  ] %s: seed %llu, %.1f s\n", target.name.c_str(), state, budget.count());
    // The emptiness test guards the corpus index below. A budget of 0 skips the loop, and a
    // positive one can be overrun by the rest of a batch.
    while (!corpus.empty() && std::chrono::steady_clock::now() - start < budget) {
        // A batch between clock reads: reading the clock costs more than a small input.
        for (int i = 0; i < 32; ++i)
            if (fails(Mutate(corpus[Below(state, corpus.size())], corpus, state))) return runs;
    }
    std::printf("[ hostile  ] %s: %zu inputs\n", target.name.c_str(), runs);
    return runs;
}

}  // namespace veltra::test::hostile
