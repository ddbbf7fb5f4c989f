#include "platform/udf_volume.h"

#include "platform/path_resolver.h"

#include <cdio/logging.h>
#include <cdio/udf.h>
#include <memory>

namespace {

struct UdfCloser {
    void operator()(udf_t* u) const { udf_close(u); }
};
struct DirentFree {
    void operator()(udf_dirent_t* d) const { udf_dirent_free(d); }
};

constexpr std::uint64_t kBlock = UDF_BLOCKSIZE;

// libcdio reports every driver it tries on stderr; a source that is no disc
// is an ordinary answer here, told to the user by the caller.
void QuietLibcdio() {
    static const bool once = [] {
        cdio_log_set_handler([](cdio_log_level_t, const char*) {});
        return true;
    }();
    (void)once;
}

} // namespace

UdfVolume::UdfVolume(const std::string& source) {
    QuietLibcdio();
    const std::unique_ptr<udf_t, UdfCloser> udf(udf_open(source.c_str()));
    if (!udf)
        return;
    const std::unique_ptr<udf_dirent_t, DirentFree> root(udf_get_root(udf.get(), true, 0));
    if (!root)
        return;
    // The folder's name is matched as the disc wrote it, regardless of case.
    std::unique_ptr<udf_dirent_t, DirentFree> videoTs(udf_fopen(root.get(), "VIDEO_TS"));
    if (!videoTs)
        videoTs.reset(udf_fopen(root.get(), "video_ts"));
    if (!videoTs || !udf_is_dir(videoTs.get()))
        return;

    // udf_readdir hands back the same entry advanced, and frees it at the end.
    for (udf_dirent_t* d = udf_opendir(videoTs.get()); d; d = udf_readdir(d)) {
        const char* name = udf_get_filename(d);
        if (d->b_dir || !name || !*name)
            continue;
        // libudf gives the first extent, in blocks of the partition.
        std::uint32_t start = 0, end = 0;
        if (!udf_get_lba(&d->fe, &start, &end) || end < start)
            continue;
        UdfFile file;
        file.name = name;
        file.size = udf_get_file_length(d);
        file.offset = (std::uint64_t{d->i_part_start} + start) * kBlock;
        file.contiguous = (std::uint64_t{end} - start + 1) * kBlock >= file.size;
        m_files.push_back(std::move(file));
    }
}

std::optional<UdfFile> UdfVolume::Find(std::string_view name) const {
    const UdfFile* found = nullptr;
    for (const UdfFile& f : m_files) {
        if (f.name == name)
            return f;
        if (!found && path_resolver::EqualsNoCase(f.name, name))
            found = &f;
    }
    if (found)
        return *found;
    return std::nullopt;
}
