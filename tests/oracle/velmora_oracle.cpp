// Test-only reference reader. Everything it prints or writes comes straight
// from libdvdread: the cell address table of a title set, the size of its
// title VOBs, raw blocks of them, and the cells' playing times and chapters.
// Tests ask it through oracle_client.h and compare our own tools against it.

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct DvdCloser {
    void operator()(dvd_reader_t* d) const { DVDClose(d); }
};
struct IfoCloser {
    void operator()(ifo_handle_t* i) const { ifoClose(i); }
};
struct FileCloser {
    void operator()(dvd_file_t* f) const { DVDCloseFile(f); }
};
struct StdioCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

using Dvd = std::unique_ptr<dvd_reader_t, DvdCloser>;
using Ifo = std::unique_ptr<ifo_handle_t, IfoCloser>;
using DvdFile = std::unique_ptr<dvd_file_t, FileCloser>;

// Only errors are passed on, and not the one libdvdread raises on every
// folder it opens when it cannot map it to a mounted device: the tests open
// plain folders all the time.
void log_to_stderr(void*, dvd_logger_level_t level, const char* fmt, va_list args) {
    if (level != DVD_LOGGER_LEVEL_ERROR)
        return;
    char message[512];
    std::vsnprintf(message, sizeof message, fmt, args);
    if (std::string_view(message).starts_with("Couldn't find device name"))
        return;
    std::fprintf(stderr, "libdvdread: %s\n", message);
}

const dvd_logger_cb kLogger{log_to_stderr};

long parse_number(std::string_view text, const char* what) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < 0)
        throw Failure(std::string("bad ") + what + ": '" + std::string(text) + "'");
    return value;
}

int parse_title_set(std::string_view text) {
    const long n = parse_number(text, "title set");
    if (n < 1 || n > 99)
        throw Failure("title set out of range: " + std::string(text));
    return static_cast<int>(n);
}

Dvd open_dvd(const std::string& root) {
    Dvd dvd(DVDOpen2(nullptr, &kLogger, root.c_str()));
    if (!dvd)
        throw Failure("cannot open DVD at " + root);
    return dvd;
}

DvdFile open_title_vobs(dvd_reader_t* dvd, int title_set) {
    DvdFile file(DVDOpenFile(dvd, title_set, DVD_READ_TITLE_VOBS));
    if (!file)
        throw Failure("cannot open title VOBs of title set " + std::to_string(title_set));
    return file;
}

int cmd_cells(const std::string& root, int title_set) {
    const Dvd dvd = open_dvd(root);
    const Ifo ifo(ifoOpen(dvd.get(), title_set));
    if (!ifo)
        throw Failure("cannot read IFO of title set " + std::to_string(title_set));
    const c_adt_t* table = ifo->vts_c_adt;
    if (!table || !table->cell_adr_table)
        throw Failure("title set has no cell address table");

    // The table header carries no row count; libdvdread sizes the array from last_byte.
    const std::size_t rows = (table->last_byte + 1 - C_ADT_SIZE) / sizeof(cell_adr_t);
    for (std::size_t i = 0; i < rows; ++i) {
        const cell_adr_t& row = table->cell_adr_table[i];
        std::printf("%u %u %u %u\n", unsigned{row.vob_id}, unsigned{row.cell_id},
                    unsigned{row.start_sector}, unsigned{row.last_sector});
    }
    return 0;
}

int cmd_size(const std::string& root, int title_set) {
    const Dvd dvd = open_dvd(root);
    const DvdFile file = open_title_vobs(dvd.get(), title_set);
    const ssize_t blocks = DVDFileSize(file.get());
    if (blocks < 0)
        throw Failure("cannot get size of title VOBs");
    std::printf("%zd\n", blocks);
    return 0;
}

int cmd_read(const std::string& root, int title_set, long first, long last,
             const std::string& out_path) {
    if (last < first)
        throw Failure("LAST is before FIRST");
    if (last > INT_MAX)
        throw Failure("LAST is past what libdvdread can address");
    const Dvd dvd = open_dvd(root);
    const DvdFile file = open_title_vobs(dvd.get(), title_set);
    const std::unique_ptr<std::FILE, StdioCloser> out(std::fopen(out_path.c_str(), "ab"));
    if (!out)
        throw Failure("cannot open " + out_path + " for appending");

    constexpr long kChunk = 256;
    std::vector<unsigned char> buffer(kChunk * DVD_VIDEO_LB_LEN);
    for (long block = first; block <= last;) {
        const long count = std::min(kChunk, last - block + 1);
        const ssize_t got = DVDReadBlocks(file.get(), static_cast<int>(block),
                                          static_cast<std::size_t>(count), buffer.data());
        if (got != count)
            throw Failure("short read at block " + std::to_string(block) + ": wanted " +
                          std::to_string(count) + ", got " + std::to_string(got));
        const std::size_t bytes = static_cast<std::size_t>(count) * DVD_VIDEO_LB_LEN;
        if (std::fwrite(buffer.data(), 1, bytes, out.get()) != bytes)
            throw Failure("write to " + out_path + " failed");
        block += count;
    }
    if (std::fflush(out.get()) != 0)
        throw Failure("write to " + out_path + " failed");
    return 0;
}

unsigned bcd(unsigned byte) {
    return (byte >> 4) * 10 + (byte & 0xF);
}

// Per (VOB id, cell id) that some programme chain plays: the time code of the
// first playback cell naming it as frames and rate, its angle (0: none), and
// the (disc title, chapter) places whose cells include it.
int cmd_facts(const std::string& root, int title_set) {
    const Dvd dvd = open_dvd(root);
    const Ifo vmg(ifoOpen(dvd.get(), 0));
    const Ifo vts(ifoOpen(dvd.get(), title_set));
    if (!vmg || !vmg->tt_srpt)
        throw Failure("cannot read the title table of VIDEO_TS.IFO");
    if (!vts || !vts->vts_pgcit || !vts->vts_ptt_srpt)
        throw Failure("cannot read the programme chains");

    struct Facts {
        unsigned long frames = 0;
        const char* fps = "";
        unsigned angle = 0;
        std::set<std::pair<unsigned, unsigned>> chapters;
    };
    std::map<std::pair<unsigned, unsigned>, Facts> cells;
    const pgcit_t* pgcit = vts->vts_pgcit;
    for (unsigned n = 0; n < pgcit->nr_of_pgci_srp; ++n) {
        const pgc_t* pgc = pgcit->pgci_srp[n].pgc;
        unsigned angle = 0;
        for (unsigned c = 0; c < pgc->nr_of_cells; ++c) {
            const cell_playback_t& play = pgc->cell_playback[c];
            if (play.block_type == BLOCK_TYPE_ANGLE_BLOCK)
                angle = play.block_mode == BLOCK_MODE_FIRST_CELL ? 1 : angle + 1;
            else
                angle = 0;
            const auto key = std::make_pair(unsigned{pgc->cell_position[c].vob_id_nr},
                                            unsigned{pgc->cell_position[c].cell_nr});
            if (cells.count(key))
                continue;
            const dvd_time_t& t = play.playback_time;
            const bool ntsc = (t.frame_u >> 6) == 3;
            const unsigned rate = ntsc ? 30 : 25;
            Facts& f = cells[key];
            f.frames = ((bcd(t.hour) * 60ul + bcd(t.minute)) * 60 + bcd(t.second)) * rate +
                       bcd(t.frame_u & 0x3F);
            f.fps = ntsc ? "29.97" : "25";
            f.angle = angle;
        }
    }

    const tt_srpt_t* titles = vmg->tt_srpt;
    const vts_ptt_srpt_t* ptts = vts->vts_ptt_srpt;
    for (unsigned i = 0; i < titles->nr_of_srpts; ++i) {
        const title_info_t& title = titles->title[i];
        if (title.title_set_nr != title_set || title.vts_ttn == 0 ||
            title.vts_ttn > ptts->nr_of_srpts)
            continue;
        const ttu_t& parts = ptts->title[title.vts_ttn - 1];
        for (unsigned k = 0; k < parts.nr_of_ptts; ++k) {
            const pgc_t* pgc = pgcit->pgci_srp[parts.ptt[k].pgcn - 1].pgc;
            // A chapter runs from its programme's entry cell until the next
            // chapter starts in the same chain, or to the chain's end.
            const unsigned first = pgc->program_map[parts.ptt[k].pgn - 1];
            unsigned end = pgc->nr_of_cells + 1;
            if (k + 1 < parts.nr_of_ptts && parts.ptt[k + 1].pgcn == parts.ptt[k].pgcn &&
                parts.ptt[k + 1].pgn > parts.ptt[k].pgn)
                end = pgc->program_map[parts.ptt[k + 1].pgn - 1];
            for (unsigned c = first; c < end; ++c) {
                const auto key = std::make_pair(unsigned{pgc->cell_position[c - 1].vob_id_nr},
                                                unsigned{pgc->cell_position[c - 1].cell_nr});
                cells[key].chapters.insert({i + 1, k + 1});
            }
        }
    }

    for (const auto& [key, f] : cells) {
        std::printf("%u %u %lu %s %u", key.first, key.second, f.frames, f.fps, f.angle);
        for (const auto& [title, chapter] : f.chapters)
            std::printf(" %u.%u", title, chapter);
        std::printf("\n");
    }
    return 0;
}

int usage() {
    std::fputs("usage: velmora-oracle cells ROOT N\n"
               "       velmora-oracle size ROOT N\n"
               "       velmora-oracle read ROOT N FIRST LAST OUTFILE\n"
               "       velmora-oracle facts ROOT N\n"
               "ROOT is a folder holding VIDEO_TS or a disc image; N is the title set number.\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "cells")
            return cmd_cells(args[1], parse_title_set(args[2]));
        if (args.size() == 3 && args[0] == "facts")
            return cmd_facts(args[1], parse_title_set(args[2]));
        if (args.size() == 3 && args[0] == "size")
            return cmd_size(args[1], parse_title_set(args[2]));
        if (args.size() == 6 && args[0] == "read")
            return cmd_read(args[1], parse_title_set(args[2]), parse_number(args[3], "FIRST"),
                            parse_number(args[4], "LAST"), args[5]);
        return usage();
    } catch (const Failure& e) {
        std::fprintf(stderr, "velmora-oracle: %s\n", e.what());
        return 1;
    }
}
