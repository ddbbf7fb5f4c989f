#include "catalogue/title_set_facts_reader.h"

#include "catalogue/cell_entry.h"
#include "catalogue/ifo_bytes.h"
#include "platform/disc_tree.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"

#include <charconv>
#include <optional>

namespace {

constexpr std::uint64_t kPttPointer = 0xC8;
constexpr std::uint64_t kPgcitPointer = 0xCC;
constexpr std::uint64_t kTitleTablePointer = 0xC4;

// Runs decode; on damage or a read failure records why and gives nothing.
template <typename Decode>
auto Try(const std::string& name, std::string& why, Decode decode)
    -> std::optional<decltype(decode())> {
    try {
        return decode();
    } catch (const IfoDamage& e) {
        why = name + ": " + e.what();
    } catch (const FileError& e) {
        why = e.what();
    }
    return std::nullopt;
}

unsigned TitleSetNumberOf(const std::string& titleSet) {
    const std::string digits = TitleSetNumber(titleSet);
    unsigned n = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return n;
}

// An information file and its backup as byte sources; either may be absent.
struct IfoPair {
    std::unique_ptr<InputFile> files[2];
    std::string names[2];
    std::string missing; // why neither could be opened
};

IfoPair OpenPair(const OpenInVideoTsFn& open, const std::string& base) {
    IfoPair pair;
    pair.names[0] = base + ".IFO";
    pair.names[1] = base + ".BUP";
    for (int i = 0; i < 2; ++i) {
        try {
            pair.files[i] = open(pair.names[i]);
        } catch (const FileError& e) {
            if (i == 0)
                pair.missing = e.what();
        }
    }
    return pair;
}

ReadAtFn ReaderOf(InputFile& file) {
    return [&file](std::uint64_t pos, std::span<std::byte> buf) { return file.ReadAt(pos, buf); };
}

} // namespace

TitleSetFacts DecodeTitleSetFacts(const ReadAtFn& vtsi, const std::string& vtsiName,
                                  const ReadAtFn* vmgi, const std::string& vmgiName,
                                  unsigned titleSetNumber) {
    std::string why;
    const auto pgcs = Try(vtsiName, why, [&] {
        CheckIfoMark(vtsi, "DVDVIDEO-VTS");
        return DecodePgcTable(LoadIfoTable(vtsi, kPgcitPointer, "programme chain table"));
    });
    if (!pgcs) {
        TitleSetFacts none;
        none.problems.push_back(why);
        return none;
    }
    const auto ptts = Try(vtsiName, why, [&] {
        return DecodePttTable(LoadIfoTable(vtsi, kPttPointer, "part-of-title table"));
    });
    std::optional<std::vector<DiscTitle>> titles;
    if (ptts && vmgi) {
        titles = Try(vmgiName, why, [&] {
            CheckIfoMark(*vmgi, "DVDVIDEO-VMG");
            return DecodeTitleTable(LoadIfoTable(*vmgi, kTitleTablePointer, "title table"));
        });
    }
    TitleSetFacts facts = JoinTitleSetFacts(*pgcs, ptts ? &*ptts : nullptr,
                                            titles ? &*titles : nullptr, titleSetNumber);
    if (!facts.chaptersKnown && facts.problems.empty())
        facts.problems.push_back(why.empty() ? vmgiName + ": not read" : why);
    return facts;
}

TitleSetFacts ReadTitleSetFacts(const OpenInVideoTsFn& open, const std::string& titleSet) {
    const std::string base = titleSet.substr(0, 8);
    IfoPair vts = OpenPair(open, base);
    IfoPair vmg = OpenPair(open, "VIDEO_TS");

    // The originals first; a backup stands in for a missing or damaged
    // original, and the first pair that tells everything wins.
    TitleSetFacts best;
    best.problems.push_back(vts.missing);
    const auto score = [](const TitleSetFacts& f) {
        return int{f.timesKnown} + int{f.chaptersKnown};
    };
    for (int v = 0; v < 2; ++v) {
        if (!vts.files[v])
            continue;
        const ReadAtFn vtsRead = ReaderOf(*vts.files[v]);
        for (int m = 0; m < 2; ++m) {
            if (!vmg.files[m] && m == 1)
                break;
            std::optional<ReadAtFn> vmgRead;
            if (vmg.files[m])
                vmgRead = ReaderOf(*vmg.files[m]);
            TitleSetFacts facts =
                DecodeTitleSetFacts(vtsRead, vts.names[v], vmgRead ? &*vmgRead : nullptr,
                                    vmg.names[m], TitleSetNumberOf(base));
            if (!vmgRead && facts.timesKnown)
                facts.problems.assign(1, vmg.missing);
            if (score(facts) > score(best) || (v == 0 && m == 0))
                best = std::move(facts);
            if (best.chaptersKnown)
                return best;
        }
    }
    return best;
}

OpenInVideoTsFn VideoTsOpener(FileLayer& files, const std::string& root) {
    std::shared_ptr<DiscTree> tree = OpenDiscTree(files, root);
    return [tree](std::string_view name) { return tree->OpenInVideoTs(name); };
}
