#include "catalogue/title_set_facts_reader.h"

#include "catalogue/cell_entry.h"
#include "catalogue/ifo_file.h"
#include "catalogue/vtsi_layout.h"
#include "platform/disc_tree.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"

#include <charconv>
#include <optional>

namespace {

// The title table's pointer in the disc's information file (VIDEO_TS.IFO).
constexpr std::uint64_t kTitleTablePointer = 0xC4;

using PttTable = std::vector<std::vector<PartOfTitle>>;

PgcTable DecodePgcs(const ReadAtFn& vtsi) {
    CheckIfoMark(vtsi, "DVDVIDEO-VTS");
    return DecodePgcTable(
        LoadIfoTable(vtsi, vtsi_layout::kPgcitPointer, "programme chain table").bytes);
}

PttTable DecodePtts(const ReadAtFn& vtsi) {
    return DecodePttTable(
        LoadIfoTable(vtsi, vtsi_layout::kPttPointer, "part-of-title table").bytes);
}

std::vector<DiscTitle> DecodeTitles(const ReadAtFn& vmgi) {
    CheckIfoMark(vmgi, "DVDVIDEO-VMG");
    return DecodeTitleTable(LoadIfoTable(vmgi, kTitleTablePointer, "title table").bytes);
}

// Reads the tables one after another, each as far as it goes: without the
// programme chains nothing is known; without the part-of-title table or the
// disc's title table, no chapters. read(decoder, what) gives a decoder's
// result or nothing, recording why.
template <typename ReadFn> TitleSetFacts Gather(ReadFn read, unsigned titleSetNumber) {
    std::string why;
    const std::optional<PgcTable> pgcs = read(DecodePgcs, false, why);
    if (!pgcs) {
        TitleSetFacts none;
        none.problems.push_back(why);
        return none;
    }
    const std::optional<PttTable> ptts = read(DecodePtts, false, why);
    std::optional<std::vector<DiscTitle>> titles;
    if (ptts)
        titles = read(DecodeTitles, true, why);
    TitleSetFacts facts = JoinTitleSetFacts(*pgcs, ptts ? &*ptts : nullptr,
                                            titles ? &*titles : nullptr, titleSetNumber);
    if (!facts.chaptersKnown && facts.problems.empty())
        facts.problems.push_back(why);
    return facts;
}

unsigned TitleSetNumberOf(const std::string& titleSet) {
    const std::string digits = TitleSetNumber(titleSet);
    unsigned n = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return n;
}

} // namespace

TitleSetFacts DecodeTitleSetFacts(const ReadAtFn& vtsi, const std::string& vtsiName,
                                  const ReadAtFn* vmgi, const std::string& vmgiName,
                                  unsigned titleSetNumber) {
    const auto read = [&](auto decode, bool fromVmgi,
                          std::string& why) -> std::optional<decltype(decode(vtsi))> {
        const std::string& name = fromVmgi ? vmgiName : vtsiName;
        if (fromVmgi && !vmgi) {
            why = vmgiName + ": not read";
            return std::nullopt;
        }
        try {
            return decode(fromVmgi ? *vmgi : vtsi);
        } catch (const IfoDamage& e) {
            why = name + ": " + e.what();
        } catch (const FileError& e) {
            why = e.what();
        }
        return std::nullopt;
    };
    return Gather(read, titleSetNumber);
}

TitleSetFacts ReadTitleSetFacts(const OpenInVideoTsFn& open, const std::string& titleSet) {
    const std::string base = titleSet.substr(0, 8);
    // Each table is read through its own file's backup rule, so a damaged
    // table in one file and a sound copy of it in the other still combine.
    IfoFile vts(open, base + ".IFO", base + ".BUP", true);
    IfoFile vmg(open, "VIDEO_TS.IFO", "VIDEO_TS.BUP", true);
    const auto read = [&](auto decode, bool fromVmgi,
                          std::string& why) -> std::optional<decltype(decode(ReadAtFn{}))> {
        std::optional<decltype(decode(ReadAtFn{}))> result;
        try {
            (fromVmgi ? vmg : vts).Read([&](const ReadAtFn& readAt, std::uint64_t) {
                result = decode(readAt);
            });
        } catch (const FileError& e) {
            why = e.what();
        }
        return result;
    };
    return Gather(read, TitleSetNumberOf(base));
}

OpenInVideoTsFn VideoTsOpener(FileLayer& files, const std::string& root) {
    std::shared_ptr<DiscTree> tree = OpenDiscTree(files, root);
    return [tree](std::string_view name) { return tree->OpenInVideoTs(name); };
}
