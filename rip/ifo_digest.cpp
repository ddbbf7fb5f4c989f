#include "rip/ifo_digest.h"

#include "platform/disc_tree.h"
#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/sha256.h"
#include "platform/title_set_key.h"
#include "rip/rescue_map.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

std::string IfoDigest(DiscTree* tree, const std::string& titleSet) {
    if (!tree)
        return RescueMap::Label::kNoDigest;
    try {
        const auto ifo = tree->OpenInVideoTs(TitleSetKey(titleSet) + "_0.IFO");
        Sha256 sha;
        std::vector<std::byte> buf(std::size_t{64} * kSectorSize);
        for (std::uint64_t pos = 0;;) {
            const std::size_t got = ifo->ReadAt(pos, buf);
            sha.Add(std::span(buf).first(got));
            pos += got;
            if (got < buf.size())
                break;
        }
        return sha.HexDigest();
    } catch (const FileError&) {
        return RescueMap::Label::kNoDigest;
    }
}
