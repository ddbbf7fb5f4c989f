#pragma once
// An information file together with its backup (VTS_01_0.IFO and .BUP,
// VIDEO_TS.IFO and .BUP): every table is read through here, from the
// original first and, when that is damaged or cannot be read, from the
// backup, which a disc holds as a byte copy of the original. Each file is
// opened once, on first use.

#include "catalogue/ifo_bytes.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class InputFile;

// Opens a file of the VIDEO_TS folder by name (any case); throws FileError.
using OpenInVideoTsFn = std::function<std::unique_ptr<InputFile>(std::string_view name)>;

class IfoFile {
public:
    // Decodes what it needs from a file read through readAt, fileSize bytes
    // long; throws IfoDamage (or the reader's FileError) when it cannot.
    using Decode = std::function<void(const ReadAtFn& readAt, std::uint64_t fileSize)>;

    // The pair's names: "VTS_01_0.IFO" and "VTS_01_0.BUP", say. When backupForMissing
    // is false, a missing original is an error of its own, as the system
    // reports it, and the backup is not tried: it stands in for a damaged
    // file, not for a title set that is not there.
    IfoFile(OpenInVideoTsFn open, std::string original, std::string backup, bool backupForMissing);
    ~IfoFile();
    IfoFile(const IfoFile&) = delete;
    IfoFile& operator=(const IfoFile&) = delete;

    // Runs decode on the original, else on the backup. Returns a note when
    // the backup was used ("ORIGINAL: what is wrong; using the backup
    // BACKUP"), else nothing. Throws IfoPairError naming both files and what
    // is wrong with each when neither serves.
    std::string Read(const Decode& decode);

    // What a note says between the original's problem and the backup's name.
    static constexpr const char* kUsingBackup = "; using the backup ";

private:
    struct Side {
        std::string name;
        std::unique_ptr<InputFile> file;
        std::string path;    // as a message names it
        std::string problem; // why it cannot be opened
        int error = 0;       // errno of that
        bool opened = false;
    };
    Side& Open(Side& side);
    // What is wrong with decoding from side, or nothing when it served.
    std::string Try(Side& side, const Decode& decode);

    OpenInVideoTsFn m_open;
    bool m_backupForMissing;
    Side m_original;
    Side m_backup;
};
