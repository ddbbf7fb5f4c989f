/*
 * Builds and recognises names of hidden temporaries: a dot, the base name (shortened when long), a
 * fixed nine-character tag, then ten random characters from the 36 in kDigits. Matches requires
 * the exact length, the prefix and an all-kDigits tail, so any name Make gives passes Matches
 * against the Prefix of the same base.
 */
#include "platform/hidden_name.h"

#include <cstddef>
#include <random>

namespace hidden_name {

namespace {

constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kRandomDigits = 10;
#ifdef _WIN32
constexpr std::string_view kSeparators = "/\\";
#else
constexpr std::string_view kSeparators = "/";
#endif

} // namespace

std::string Prefix(const std::string& base) {
    // kAdded is 1 + 9 + 10 = 20: a 300-character base keeps 235 characters, so the whole name is
    // 255.
    static constexpr std::size_t kNameMax = 255, kAdded = 1 + 9 + kRandomDigits;
    const std::size_t keep = base.size() + kAdded > kNameMax ? kNameMax - kAdded : base.size();
    // Appended piece by piece: GCC 12 warns (-Wrestrict) about the overlap
    // it imagines in "." + std::string.
    std::string prefix = ".";
    prefix.append(base, 0, keep);
    prefix += ".velmora-";
    return prefix;
}

std::string Make(const std::string& dir, const std::string& base) {
    // One generator per thread, seeded once, so concurrent callers need no lock.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    // A dir already ending in a separator gets no second one.
    const bool ended = !dir.empty() && kSeparators.find(dir.back()) != std::string_view::npos;
    std::string name = dir + (ended ? "" : "/") + Prefix(base);
    for (std::size_t i = 0; i < kRandomDigits; ++i)
        name += kDigits[rng() % kDigits.size()];
    return name;
}

bool Matches(std::string_view name, std::string_view prefix) {
    // find_first_not_of starts after the prefix, so only the random tail is checked against
    // kDigits.
    return name.size() == prefix.size() + kRandomDigits && name.starts_with(prefix) &&
           name.find_first_not_of(kDigits, prefix.size()) == std::string_view::npos;
}

} // namespace hidden_name
