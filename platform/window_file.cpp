#include "platform/window_file.h"

#include "platform/file_error.h"

#include <algorithm>

WindowFile::WindowFile(std::shared_ptr<InputFile> image, std::uint64_t offset, std::uint64_t size,
                       std::string path)
    : m_image(std::move(image)), m_offset(offset), m_size(size), m_path(std::move(path)) {}

std::size_t WindowFile::ReadAt(std::uint64_t pos, std::span<std::byte> buf) {
    if (pos >= m_size)
        return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), m_size - pos));
    try {
        return m_image->ReadAt(m_offset + pos, buf.first(n));
    } catch (const FileError& e) {
        throw FileError(m_path, e.error());
    }
}
