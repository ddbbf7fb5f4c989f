#pragma once
// Memory on a 4096-byte boundary for reads that bypass the system's cache
// (O_DIRECT here, FILE_FLAG_NO_BUFFERING on Windows): such reads take only
// buffers aligned to the device's sector size. It grows, never shrinks.

#include <cstddef>
#include <new>
#include <span>

class AlignedBuffer {
public:
    static constexpr std::size_t kAlign = 4096;

    AlignedBuffer() = default;
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    ~AlignedBuffer() { ::operator delete (m_data, std::align_val_t{kAlign}); }

    // At least size bytes; what it held before is not kept.
    std::span<std::byte> Take(std::size_t size) {
        const std::size_t want = (size + kAlign - 1) / kAlign * kAlign;
        if (want > m_size) {
            ::operator delete (m_data, std::align_val_t{kAlign});
            m_data = nullptr;
            m_size = 0;
            m_data = static_cast<std::byte*>(::operator new (want, std::align_val_t{kAlign}));
            m_size = want;
        }
        return {m_data, size};
    }

private:
    std::byte* m_data = nullptr;
    std::size_t m_size = 0;
};
