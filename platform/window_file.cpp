#include "platform/window_file.h"

#include "platform/drive_halt_error.h"
#include "platform/file_error.h"

#include <algorithm>

WindowFile::WindowFile(std::shared_ptr<InputFile> image, std::uint64_t offset, std::uint64_t size,
                       std::string path)
    : m_image(std::move(image)), m_offset(offset), m_size(size), m_path(std::move(path)) {}

template <class Read>
std::size_t WindowFile::Windowed(std::uint64_t pos, std::span<std::byte> buf, Read read) {
    if (pos >= m_size)
        return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), m_size - pos));
    // A reason of the reader's own (a drive's words) stays with the error.
    auto reason = [](const FileError& e) {
        const std::string what = e.what(), prefix = e.path() + ": ";
        return what.starts_with(prefix) && what != FileError::Describe(e.path(), e.error())
                   ? what.substr(prefix.size())
                   : std::string();
    };
    try {
        return read(m_offset + pos, buf.first(n));
    } catch (const DriveHaltError& e) {
        // And a drive's halt stays one: the copy keeps its map on it.
        throw DriveHaltError(m_path, e.error(), reason(e), e.ByStop());
    } catch (const FileError& e) {
        const std::string why = reason(e);
        if (!why.empty())
            throw FileError(m_path, e.error(), why);
        throw FileError(m_path, e.error());
    }
}

std::size_t WindowFile::ReadAt(std::uint64_t pos, std::span<std::byte> buf) {
    return Windowed(
        pos, buf, [&](std::uint64_t at, std::span<std::byte> b) { return m_image->ReadAt(at, b); });
}

std::size_t WindowFile::ReadAtUncached(std::uint64_t pos, std::span<std::byte> buf) {
    return Windowed(pos, buf, [&](std::uint64_t at, std::span<std::byte> b) {
        return m_image->ReadAtUncached(at, b);
    });
}

std::uint64_t WindowFile::Held() {
    const std::uint64_t image = m_image->Size();
    return image > m_offset ? std::min(m_size, image - m_offset) : 0;
}

InputFile::KernelSource WindowFile::Kernel() const {
    KernelSource image = m_image->Kernel();
    if (image.file)
        image.offset += m_offset;
    return image;
}

std::optional<std::uint64_t> WindowFile::DiscOffset() {
    const std::optional<std::uint64_t> image = m_image->DiscOffset();
    if (!image)
        return std::nullopt;
    return *image + m_offset;
}
