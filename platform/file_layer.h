#pragma once
// The file layer: every byte Velmora reads from a disc or writes to an output
// goes through these interfaces. The system layer is plain POSIX; tests put a
// fault-injecting layer in its place.
//
// Inputs are regular files only (a FIFO or device node at a disc's file name
// would block or mislead), except where a caller asks for a disc image, which
// may also be a block device. Outputs never appear half-written under their
// name: an output is a new temporary file in the target folder that takes its
// final name in one rename on Commit(), and vanishes when dropped without one.

#include "platform/read_steering.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class InputFile {
public:
    virtual ~InputFile() = default;
    // Reads up to buf.size() bytes at pos; fewer only at the end of the file.
    // Throws FileError on a system failure.
    virtual std::size_t ReadAt(std::uint64_t pos, std::span<std::byte> buf) = 0;
    // The same, past the page cache and its read-ahead where the file allows
    // it: for rereading a damaged area in small pieces.
    virtual std::size_t ReadAtUncached(std::uint64_t pos, std::span<std::byte> buf) {
        return ReadAt(pos, buf);
    }
    virtual std::uint64_t Size() = 0;
    // How many of its bytes, from the first, are there to be read: all of
    // Size(), but for a file of a disc image cut short, which ends where the
    // image does.
    virtual std::uint64_t Held() { return Size(); }
    virtual const std::string& Path() const = 0;

    // Where the kernel can copy this file's bytes from without them passing
    // through memory: the system layer's file underneath (this one, or the
    // image a window lies in) and the position in it of this file's byte 0;
    // no file when there is none (a block device, a test layer). Only the
    // system layer looks inside it.
    struct KernelSource {
        const InputFile* file = nullptr;
        std::uint64_t offset = 0;
    };
    virtual KernelSource Kernel() const { return {}; }

    // Where this file's byte 0 lies on the disc it is read from, in bytes
    // from the disc's first sector: 0 for a disc image or a device, the
    // file's place for a file of a disc's mounted file system; nothing where
    // that cannot be known (a file on a hard disk, a test layer). A drive
    // reads a disc in error-correction blocks on the disc's own sector
    // numbers, so this is what lines reads up with them.
    virtual std::optional<std::uint64_t> DiscOffset() { return std::nullopt; }

    // The pass a copy is in: a drive read through pass-through changes its
    // retries with it.
    virtual void Steer(const ReadSteering& steering) { (void)steering; }
    // Whether the fast passes read with less than this file's best (a
    // drive's own retries cut): a last pass over the bad blocks is owed.
    virtual bool OwesLastPass() const { return false; }
};

class OutputFile {
public:
    // Discards the file unless Commit() has run.
    virtual ~OutputFile() = default;
    // Sets the file's length to size bytes (zeros where nothing is written),
    // reserving the space where the file system can, so a full disk shows
    // at once.
    virtual void Reserve(std::uint64_t size) = 0;
    // Writes all of data at pos or throws FileError.
    virtual void WriteAt(std::uint64_t pos, std::span<const std::byte> data) = 0;
    // Copies up to len bytes of src from srcPos to pos inside the kernel
    // (copy_file_range), so a file system that can shares the extents
    // instead of writing them again. Returns the bytes copied: fewer (0
    // included) where the kernel cannot go on here (another file system, a
    // source it cannot copy from, a read error), and the caller copies the
    // rest through memory. A full disk or a file-size limit throws FileError
    // as WriteAt does.
    virtual std::uint64_t CopyFrom(InputFile& src, std::uint64_t srcPos, std::uint64_t pos,
                                   std::uint64_t len) {
        (void)src, (void)srcPos, (void)pos, (void)len;
        return 0;
    }
    // Whether CopyFrom may still copy anything into this file: false once
    // the kernel has refused it, and for outputs that never take such copies.
    virtual bool TakesKernelCopies() const { return false; }
    // Reads back up to buf.size() bytes written from pos on: fewer at the
    // end of the file, 0 for an output that cannot be read back.
    virtual std::size_t ReadBack(std::uint64_t pos, std::span<std::byte> buf) {
        (void)pos, (void)buf;
        return 0;
    }
    // Puts the data written so far on the disk (fdatasync), for a caller
    // whose next step must not outlive it in a power cut (a map written
    // after the file it describes). Outputs are otherwise not synced, as cp
    // does not sync. Throws FileError.
    virtual void Sync() {}
    // Gives the file its final name, replacing whatever was there (a symlink
    // is replaced, never followed). Throws FileError; the file is then
    // discarded and the final name keeps what it held.
    virtual void Commit() = 0;
    // Gives the file its final name now and keeps it open for writing: a
    // long copy's checkpoint, which a kill or power cut leaves in place.
    // Commit() then only closes it, and a file dropped without Commit()
    // stays. False where a layer has no such thing (nothing changes).
    // Throws FileError as Commit() does.
    virtual bool PlaceNow() { return false; }
    // The final name.
    virtual const std::string& Path() const = 0;
};

// A hold on an output folder: while one exists, no other Velmora process
// (nor another hold in this one) writes outputs of a rip there. Released
// when dropped, and by the system when the process ends however it ends.
class FolderLock {
public:
    virtual ~FolderLock() = default;
    // When the hold was taken (nanoseconds of the system clock): hidden
    // temporaries older than this are no running rip's. The lowest value
    // for a hold of nothing.
    virtual std::int64_t TakenAt() const = 0;
};

class FileLayer {
public:
    // What is at a name, without following a link there.
    enum class Entry {
        None,    // nothing
        Regular, // a regular file
        Other,   // a link, a folder, a FIFO, a device node, a socket
    };
    virtual ~FileLayer() = default;
    // Opens a regular file. Throws FileError (path and errno, or "not a
    // regular file").
    virtual std::unique_ptr<InputFile> OpenRead(const std::string& path);
    // Opens a disc image: a regular file or a block device.
    virtual std::unique_ptr<InputFile> OpenImage(const std::string& path);
    // A new output that becomes path on Commit(). Throws FileError.
    virtual std::unique_ptr<OutputFile> Create(const std::string& path);
    // Removes the file at path; nothing there is no error. Throws FileError.
    virtual void Remove(const std::string& path);

    // What is at path (lstat). Throws FileError for anything but a missing
    // name.
    virtual Entry At(const std::string& path);

    // What path names once links are followed (stat): for telling a folder
    // from a disc image or a drive. Never throws: nothing reachable there is
    // None with the system's reason.
    struct Target {
        enum class Kind { None, Regular, Folder, Device, Other } kind = Kind::None;
        std::string reason; // for None
    };
    virtual Target Follow(const std::string& path);
    // Takes the output folder dir for a rip's writes: nothing when another
    // holds it now (the caller waits or goes on without writing). A folder
    // whose file system keeps no locks gives a hold that holds nothing.
    virtual std::unique_ptr<FolderLock> TryLock(const std::string& dir);
    // Removes the hidden temporaries that outputs named path left (a kill
    // or power cut between a copy's last write and its rename) whose last
    // change is before `before` (FolderLock::TakenAt). Never throws: a
    // temporary that stays is only wasted space.
    virtual void RemoveLeftovers(const std::string& path, std::int64_t before);
    // The names in folder dir, "." and ".." left out, in no order. Throws
    // FileError when it cannot be read.
    virtual std::vector<std::string> List(const std::string& dir);
    // The bytes free to us on the file system of folder dir; nothing when
    // dir is no folder or the system does not say.
    virtual std::optional<std::uint64_t> FreeSpace(const std::string& dir);

    static FileLayer& System();

    // Removes the hidden temporary files of outputs not yet committed, for a
    // process about to end on a signal. Async-signal-safe.
    static void RemovePendingTemporaries() noexcept;

protected:
    // Whether Create starts with an unnamed file where the file system has
    // them; a test layer answers false to take the hidden-name way of file
    // systems without (FUSE, vfat, NFS) on any.
    virtual bool UnnamedOutputs() const { return true; }
};
