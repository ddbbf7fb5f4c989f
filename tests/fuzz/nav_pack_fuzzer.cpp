// Feeds arbitrary bytes to the navigation pack reader, and as a copy's
// sectors through the check during a rip, the navigation-only check and
// verify: none may crash, read out of bounds or run away, and what they
// report must follow from the sectors they were given.

#include "rip/cell_check.h"
#include "rip/copy_verifier.h"
#include "rip/nav_pack.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kSector = kSectorSize;
    const auto bytes = std::as_bytes(std::span(data, size));

    // The first sector as given, however short.
    const auto head = bytes.first(std::min(size, kSector));
    const auto nav = NavPack::Read(head);
    const bool pack = NavPack::IsPack(head);
    if ((nav || NavPack::IsScrambled(head)) && !pack)
        __builtin_trap();
    if (nav && NavPack::IsScrambled(head))
        __builtin_trap();

    // The whole sectors as a copy of cell 1:1 read from title-set sector 0.
    const std::size_t sectors = size / kSector;
    const auto whole = bytes.first(sectors * kSector);
    if (sectors > 0) {
        CellCheck check(1, 1, {{0, static_cast<std::uint32_t>(sectors - 1)}});
        // Some leading sectors as fill, as a read past the source's end gives.
        const SectorRun fill[] = {{0, static_cast<std::uint64_t>(data[0] % 4)}};
        check.Feed(0, whole, fill);
        const CheckReport report = check.Finish();
        if (report.navPacks > sectors || report.scrambled > sectors || report.Problems().size() > 5)
            __builtin_trap();

        CellCheck navOnly(1, 1, {{0, static_cast<std::uint32_t>(sectors - 1)}});
        std::size_t reads = 0;
        navOnly.CheckNavigationOnly(
            [&](std::uint64_t s, std::uint64_t o, std::span<std::byte> buf) {
                // At most a read a sector, and as many to count scrambled ones.
                const std::size_t n = buf.size() / kSector;
                if (++reads > 2 * sectors || n < 1 || n > 64 || s + n > sectors || o != s)
                    __builtin_trap();
                std::memcpy(buf.data(), whole.data() + s * kSector, n * kSector);
                return n;
            });
        // Against the same sectors with no fill: filled sectors are skipped
        // by the full check, while the navigation-only check knows of none.
        CellCheck unfilled(1, 1, {{0, static_cast<std::uint32_t>(sectors - 1)}});
        unfilled.Feed(0, whole, {});
        if (navOnly.Finish().navPacks > unfilled.Finish().navPacks)
            __builtin_trap();
        // Scrambled sectors are counted all or not at all.
        if (navOnly.Finish().scrambled != 0 &&
            navOnly.Finish().scrambled != unfilled.Finish().scrambled)
            __builtin_trap();
    }
    CopyVerifier verifier(1, 1);
    verifier.Feed(whole);
    const CheckReport verified = verifier.Finish(size % kSector);
    if (verified.sectors != sectors || verified.zeros + verified.navPacks > sectors ||
        (!verifier.HoldsProgramStream() && verified.navPacks > 0))
        __builtin_trap();
    return 0;
}
