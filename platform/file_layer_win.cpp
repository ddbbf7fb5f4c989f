// The file layer on Windows: the same rules as the POSIX one, made of Win32
// calls. Files are opened with every sharing mode, so a disc's files or an
// image stay readable by others while we read them. An output's way to its
// final name is staged_output's; here are its steps: a hidden temporary
// created new (CREATE_NEW never follows a link or reuses a name), and the
// moves onto the final name.

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/file_rules.h"
#include "platform/hidden_name.h"
#include "platform/pending_names.h"
#include "platform/staged_output.h"
#include "platform/system_files.h"
#include "platform/win32_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>
#include <windows.h>
#include <winioctl.h>

using win32_text::Wide;

#ifndef FILE_RENAME_FLAG_REPLACE_IF_EXISTS
#define FILE_RENAME_FLAG_REPLACE_IF_EXISTS 0x00000001
#define FILE_RENAME_FLAG_POSIX_SEMANTICS 0x00000002
#endif

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle that closes itself.
class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : m_h(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return m_h; }
    bool valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    HANDLE release() { return std::exchange(m_h, INVALID_HANDLE_VALUE); }
    void reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (valid())
            ::CloseHandle(m_h);
        m_h = h;
    }

private:
    HANDLE m_h;
};

// Hidden temporary names that the console handler may have to delete.
PendingNames<wchar_t>& Pending() {
    static PendingNames<wchar_t> names;
    return names;
}

// \\.\D: or //./D: : a device, read as a disc image.
bool IsDevicePath(const std::string& path) {
    return path.size() > 4 && (path[0] == '\\' || path[0] == '/') &&
           (path[1] == '\\' || path[1] == '/') && path[2] == '.' &&
           (path[3] == '\\' || path[3] == '/');
}

[[noreturn]] void Throw(const std::string& path) {
    throw win32_text::Error(path, ::GetLastError());
}

OVERLAPPED At(std::uint64_t pos) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(pos & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(pos >> 32);
    return o;
}

// Reads up to buf.size() bytes at pos, fewer only at the end; false with
// the system's code in GetLastError on a failure.
bool ReadLoop(HANDLE h, std::uint64_t pos, std::span<std::byte> buf, std::size_t& got) {
    got = 0;
    while (got < buf.size()) {
        OVERLAPPED o = At(pos + got);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buf.size() - got, 1u << 30));
        DWORD n = 0;
        if (!::ReadFile(h, buf.data() + got, want, &n, &o)) {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    return true;
}

class WinInputFile final : public InputFile {
public:
    WinInputFile(std::string path, HANDLE h, bool device)
        : m_path(std::move(path)), m_h(h), m_device(device) {}

    std::size_t ReadAt(std::uint64_t pos, std::span<std::byte> buf) override {
        if (m_device)
            return ReadAtUncached(pos, buf);
        std::size_t got = 0;
        if (!ReadLoop(m_h.get(), pos, buf, got))
            Throw(m_path);
        return got;
    }

    // A second handle past the system's cache (FILE_FLAG_NO_BUFFERING);
    // ERROR_INVALID_PARAMETER is the alignment the volume does not take.
    std::size_t ReadAtUncached(std::uint64_t pos, std::span<std::byte> buf) override {
        const auto direct = [this](std::uint64_t at,
                                   std::span<std::byte> bounce) -> std::optional<std::size_t> {
            if (!m_direct.valid()) {
                m_direct.reset(::CreateFileW(Wide(m_path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr));
                if (!m_direct.valid())
                    return std::nullopt;
            }
            std::size_t got = 0;
            if (ReadLoop(m_direct.get(), at, bounce, got))
                return got;
            if (::GetLastError() != ERROR_INVALID_PARAMETER)
                Throw(m_path);
            return std::nullopt;
        };
        const auto cached = [this](std::uint64_t at, std::span<std::byte> to) {
            std::size_t got = 0;
            if (!ReadLoop(m_h.get(), at, to, got))
                Throw(m_path);
            return got;
        };
        return m_directReads.Read(pos, buf, direct, cached);
    }

    std::uint64_t Size() override {
        if (m_device) {
            GET_LENGTH_INFORMATION info{};
            DWORD n = 0;
            if (!::DeviceIoControl(m_h.get(), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &info,
                                   sizeof info, &n, nullptr))
                Throw(m_path);
            return static_cast<std::uint64_t>(info.Length.QuadPart);
        }
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(m_h.get(), &size))
            Throw(m_path);
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    const std::string& Path() const override { return m_path; }

    std::optional<std::uint64_t> DiscOffset() override {
        // An image's or a drive's own byte 0 is the disc's; where a file of
        // a mounted disc lies is the disc tree's to ask.
        if (m_image)
            return 0;
        return std::nullopt;
    }

    void SetImage(bool image) { m_image = image; }

private:
    std::string m_path;
    Handle m_h;
    bool m_device;
    bool m_image = false;
    Handle m_direct;
    file_rules::DirectReads m_directReads;
};

// What is at a name without following a link: its attributes, or nothing.
std::optional<DWORD> AttributesAt(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return attributes;
}

class WinOutputFile final : public StagedOutput {
public:
    explicit WinOutputFile(std::string path) : StagedOutput(std::move(path)) { Start(false); }

    void Reserve(std::uint64_t size) override {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        if (!::SetFileInformationByHandle(m_h.get(), FileEndOfFileInfo, &end, sizeof end))
            Throw(Path());
        // Reserving the clusters makes a full disk fail here rather than
        // halfway; where the volume will not, the file simply fills.
        FILE_ALLOCATION_INFO alloc{};
        alloc.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
        if (size > 0 &&
            !::SetFileInformationByHandle(m_h.get(), FileAllocationInfo, &alloc, sizeof alloc)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL)
                throw win32_text::Error(Path(), code);
        }
    }

    void WriteAt(std::uint64_t pos, std::span<const std::byte> data) override {
        std::size_t put = 0;
        while (put < data.size()) {
            OVERLAPPED o = At(pos + put);
            const DWORD want =
                static_cast<DWORD>(std::min<std::size_t>(data.size() - put, 1u << 30));
            DWORD n = 0;
            if (!::WriteFile(m_h.get(), data.data() + put, want, &n, &o))
                Throw(Path());
            if (n == 0)
                throw FileError(Path(), EIO);
            put += n;
        }
    }

    std::size_t ReadBack(std::uint64_t pos, std::span<std::byte> buf) override {
        std::size_t got = 0;
        if (!ReadLoop(m_h.get(), pos, buf, got))
            Throw(Path());
        return got;
    }

    void Sync() override {
        if (!::FlushFileBuffers(m_h.get()))
            Throw(Path());
    }

private:
    int CreateAt(const std::string& hidden) override {
        m_h.reset(::CreateFileW(Wide(hidden).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN, nullptr));
        return m_h.valid() ? 0 : static_cast<int>(::GetLastError());
    }

    // Windows has no unnamed files: every output starts under a hidden name.
    int LinkUnnamedAt(const std::string&) override { return ERROR_NOT_SUPPORTED; }

    // At a checkpoint, the open file takes its final name and stays open
    // for writing. Only a rename through the handle keeps it open; where the
    // system will not rename over a file that is open too (a resume reads
    // the earlier copy under that name, and only the POSIX rename of Windows
    // 10 passes by it), nothing changes. At the end, the copy reaches the
    // disk before its name does, and leaves its hiding: the final name shows
    // a plain, whole file.
    int MoveOntoFinal(const std::string& hidden, bool keepOpen) override {
        if (!keepOpen) {
            if (!::FlushFileBuffers(m_h.get()) || !SetAttributes(FILE_ATTRIBUTE_NORMAL))
                Throw(Path());
            return Rename(hidden) ? 0 : static_cast<int>(::GetLastError());
        }
        if (!SetAttributes(FILE_ATTRIBUTE_NORMAL))
            Throw(Path());
        if (!RenameByHandle(Wide(Path()),
                            FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS,
                            kFileRenameInfoEx) &&
            !RenameByHandle(Wide(Path()), TRUE, FileRenameInfo)) {
            SetAttributes(FILE_ATTRIBUTE_HIDDEN);
            return kNotWhileOpen;
        }
        return 0;
    }

    void Close() override {
        if (!::FlushFileBuffers(m_h.get()))
            Throw(Path());
        m_h.reset();
    }

    bool NameTaken(int error) const override {
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    }

    FileError ErrorOf(const std::string& path, int error) const override {
        return win32_text::Error(path, static_cast<DWORD>(error));
    }

    bool SetAttributes(DWORD attributes) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes;
        return ::SetFileInformationByHandle(m_h.get(), FileBasicInfo, &basic, sizeof basic) !=
               FALSE;
    }

    // Gives the temporary at hidden the final name in one step. The earlier
    // copy may still be open (a resume reads it while the new one is
    // written), and a plain replace fails on an open file: the POSIX rename
    // (Windows 10) comes first, which unlinks the old name whatever holds it;
    // then MoveFileExW. Where neither will (older systems, wine), the old
    // file is first moved to a hidden name of its own and deleted once the
    // new one is in place: the final name then holds nothing for an instant,
    // never a part of a copy.
    bool Rename(const std::string& hiddenName) {
        if (RenameByHandle(Wide(Path()),
                           FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS,
                           kFileRenameInfoEx)) {
            m_h.reset();
            return true;
        }
        m_h.reset();
        const std::wstring hidden = Wide(hiddenName), final = Wide(Path());
        constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
        if (::MoveFileExW(hidden.c_str(), final.c_str(), kFlags))
            return true;
        const DWORD code = ::GetLastError();
        if (code != ERROR_ACCESS_DENIED || !AttributesAt(Path()))
            return false;
        const std::wstring aside = Wide(hidden_name::Make(Folder(), Base()));
        if (!::MoveFileExW(final.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
            ::SetLastError(code);
            return false;
        }
        if (!::MoveFileExW(hidden.c_str(), final.c_str(), kFlags)) {
            const DWORD again = ::GetLastError();
            ::MoveFileExW(aside.c_str(), final.c_str(), MOVEFILE_WRITE_THROUGH);
            ::SetLastError(again);
            return false;
        }
        ::DeleteFileW(aside.c_str()); // gone once its last reader closes it
        return true;
    }

    // Renames the open file to name, its whole path: the system takes a bare
    // name as relative to the current folder, not to the file's own (wine
    // does so too). The first member of the information is Flags for the Ex
    // class.
    bool RenameByHandle(const std::wstring& name, DWORD flags, FILE_INFO_BY_HANDLE_CLASS kind) {
        const std::size_t bytes = name.size() * sizeof(wchar_t);
        std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + bytes +
                                      sizeof(wchar_t));
        auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        std::memcpy(buffer.data(), &flags, sizeof flags);
        info->RootDirectory = nullptr;
        info->FileNameLength = static_cast<DWORD>(bytes);
        std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFO, FileName), name.c_str(), bytes);
        return ::SetFileInformationByHandle(m_h.get(), kind, info,
                                            static_cast<DWORD>(buffer.size())) != FALSE;
    }

    // Not in MinGW's headers for Windows 10 as they are set here.
    static constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

    Handle m_h;
};

} // namespace

std::unique_ptr<InputFile> system_files::OpenInput(const std::string& path, bool image) {
    const bool device = image && IsDevicePath(path);
    if (!device) {
        const std::optional<DWORD> attributes = AttributesAt(path);
        if (attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            throw FileError(path, EISDIR);
    }
    Handle h(::CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid())
        Throw(path);
    // Disk files only: a pipe or a console device at the name would block.
    if (!device && ::GetFileType(h.get()) != FILE_TYPE_DISK)
        throw FileError(path, EINVAL, "not a regular file");
    auto file = std::make_unique<WinInputFile>(path, h.release(), device);
    file->SetImage(image);
    return file;
}

namespace {

std::int64_t UnixNs(FILETIME t) {
    // FILETIME counts 100 ns from 1601; the Unix epoch is 11644473600 s later.
    const std::uint64_t ticks = (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
    return (static_cast<std::int64_t>(ticks) - 116444736000000000LL) * 100;
}

class LockFileHeld final : public system_files::HeldLock {
public:
    LockFileHeld(HANDLE lock, HANDLE remover) : m_remover(remover), m_lock(lock) {}

private:
    // Members go in reverse order: the lock first, then the handle whose
    // closing deletes the file.
    Handle m_remover;
    Handle m_lock;
};

} // namespace

// Windows has no unnamed files: every output starts under a hidden name.
std::unique_ptr<OutputFile> system_files::CreateOutput(const std::string& path, bool) {
    return std::make_unique<WinOutputFile>(path);
}

void FileLayer::Remove(const std::string& path) {
    if (!::DeleteFileW(Wide(path).c_str())) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
            throw win32_text::Error(path, code);
    }
}

FileLayer::Entry FileLayer::At(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
            code == ERROR_INVALID_NAME)
            return Entry::None;
        throw win32_text::Error(path, code);
    }
    const DWORD odd =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    return (attributes & odd) == 0 ? Entry::Regular : Entry::Other;
}

FileLayer::Target FileLayer::Follow(const std::string& path) {
    if (IsDevicePath(path))
        return {Target::Kind::Device, {}};
    // Opening the name (links followed) tells what it leads to.
    const Handle h(::CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) {
        const DWORD code = ::GetLastError();
        const int error = win32_text::ErrnoOf(code);
        return {Target::Kind::None,
                error == ENOENT ? FileError::ErrorText(ENOENT) : win32_text::MessageOf(code)};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info))
        return {Target::Kind::Other, {}};
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {Target::Kind::Folder, {}};
    return {::GetFileType(h.get()) == FILE_TYPE_DISK ? Target::Kind::Regular : Target::Kind::Other,
            {}};
}

// The system's part of the rules in file_rules.cpp.

const char* const system_files::kSeparators = "/\\";

std::vector<system_files::FolderEntry>
system_files::List(const std::string& dir, const std::function<bool(std::string_view)>& wanted) {
    WIN32_FIND_DATAW found{};
    const HANDLE find = ::FindFirstFileExW(Wide(dir + "/*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        Throw(dir);
    std::vector<FolderEntry> entries;
    do {
        std::string name = win32_text::Utf8(found.cFileName);
        if (name == "." || name == ".." || !wanted(name))
            continue;
        const bool odd = (found.dwFileAttributes &
                          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
        entries.push_back({std::move(name), !odd, UnixNs(found.ftLastWriteTime)});
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return entries;
}

std::optional<std::uint64_t> system_files::FreeSpace(const std::string& dir) {
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(Wide(dir).c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return static_cast<std::uint64_t>(available.QuadPart);
}

system_files::NameKind system_files::KindAt(const std::string& path) {
    const std::optional<DWORD> attributes = AttributesAt(path);
    if (!attributes)
        return NameKind::None;
    // A link is replaced, never followed, as a rename replaces the link itself.
    if ((*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (*attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return NameKind::Folder;
    return NameKind::Replaceable;
}

bool system_files::Missing(const std::string& path) {
    return !AttributesAt(path);
}

int system_files::AddPending(const std::string& path) {
    return Pending().Add(Wide(path));
}

bool system_files::MakingPending(int slot) {
    return Pending().Making(slot);
}

void system_files::MadePending(int slot) {
    Pending().Made(slot);
}

void system_files::RemovePending(int slot) {
    Pending().Remove(slot);
}

bool system_files::Delete(const std::string& path) {
    return ::DeleteFileW(Wide(path).c_str()) != 0;
}

std::int64_t system_files::NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A hidden lock file in the folder, locked whole: the lock goes with the
// process however it ends. Each call opens its own handle, so two holds in
// one process exclude each other too. The holder keeps a second handle
// opened to delete on close, so the file goes with the hold (a crash
// included) and the folder keeps only the copies. A contender opens without
// it: its refusal must not take the file from under the holder.
system_files::LockOutcome system_files::LockFolder(const std::string& dir,
                                                   std::unique_ptr<HeldLock>& held) {
    const std::wstring name = Wide(dir + "/.velmora.lock");
    // A file whose last holder has just let go is deleted once the handles
    // still on it close; meanwhile it cannot be opened. That lasts moments.
    for (int attempt = 0; attempt < 50; ++attempt) {
        Handle lock(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (!lock.valid()) {
            if (::GetLastError() != ERROR_ACCESS_DENIED)
                return LockOutcome::NoLocks;
            ::Sleep(10);
            continue;
        }
        OVERLAPPED o{};
        if (!::LockFileEx(lock.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                          &o))
            return ::GetLastError() == ERROR_LOCK_VIOLATION ? LockOutcome::Busy
                                                            : LockOutcome::NoLocks;
        Handle remover(::CreateFileW(name.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (!remover.valid()) {
            ::Sleep(10);
            continue; // being deleted: the next attempt makes it anew
        }
        held = std::make_unique<LockFileHeld>(lock.release(), remover.release());
        return LockOutcome::Held;
    }
    return LockOutcome::NoLocks;
}

void FileLayer::RemovePendingTemporaries() noexcept {
    Pending().RemoveAll(::DeleteFileW, [] { ::Sleep(1); });
}
