// Feeds arbitrary text to the rescue map parser, as a map found beside a
// copy in the output folder would be: it may not crash or run away, and a
// map it accepts must hold together: areas end to end from sector 0, counts
// that add up to the whole, and a text that reads back as the same map.

#include "rip/rescue_map.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto map = RescueMap::Parse(text);
    if (!map)
        return 0;
    std::uint64_t next = 0;
    for (const RescueMap::Area& area : map->Areas()) {
        if (area.first != next || area.count == 0)
            __builtin_trap();
        next = area.End();
    }
    if (next != map->Sectors())
        __builtin_trap();
    std::uint64_t counted = 0;
    for (const auto status :
         {RescueMap::Status::Finished, RescueMap::Status::Bad, RescueMap::Status::NonTried,
          RescueMap::Status::NonTrimmed, RescueMap::Status::NonScraped})
        counted += map->Count(status);
    if (counted != map->Sectors())
        __builtin_trap();
    const std::string again = map->Text();
    const auto back = RescueMap::Parse(again);
    if (!back || back->Text() != again || !(back->GetLabel() == map->GetLabel()))
        __builtin_trap();
    return 0;
}
