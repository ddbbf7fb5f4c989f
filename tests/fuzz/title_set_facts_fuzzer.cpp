// Feeds arbitrary bytes to the programme chain, part-of-title and title table
// decoders as a pair of information files: it must never crash, read out of
// bounds, hang or allocate without bound. The input is the length of the
// VIDEO_TS.IFO part (2 bytes, big-endian), that part, then the title set's.

#include "catalogue/title_set_facts_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

ReadAtFn Over(const std::uint8_t* data, std::size_t size) {
    return [data, size](std::uint64_t pos, std::span<std::byte> buf) -> std::size_t {
        if (pos >= size)
            return 0;
        const std::size_t n = std::min<std::uint64_t>(buf.size(), size - pos);
        std::memcpy(buf.data(), data + pos, n);
        return n;
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t vmgSize =
        std::min<std::size_t>(size - 2, std::size_t{data[0]} << 8 | data[1]);
    const std::uint8_t* vmg = data + 2;
    const std::uint8_t* vts = vmg + vmgSize;
    const std::size_t vtsSize = size - 2 - vmgSize;
    const ReadAtFn vmgRead = Over(vmg, vmgSize), vtsRead = Over(vts, vtsSize);
    const TitleSetFacts facts =
        DecodeTitleSetFacts(vtsRead, "VTS_01_0.IFO", &vmgRead, "VIDEO_TS.IFO", 1);

    // Every playback cell takes 28 bytes of the title set file.
    if (facts.cells.size() > vtsSize / 28 + 1)
        __builtin_trap();
    if (!facts.chaptersKnown && !facts.titles.empty())
        __builtin_trap();
    // Whatever is not known has its reason.
    if (!facts.chaptersKnown && facts.problems.empty())
        __builtin_trap();
    for (const auto& [key, f] : facts.cells)
        if (!std::is_sorted(f.chapters.begin(), f.chapters.end()) ||
            std::adjacent_find(f.chapters.begin(), f.chapters.end()) != f.chapters.end())
            __builtin_trap();
    return 0;
}
