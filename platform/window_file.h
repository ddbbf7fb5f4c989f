#pragma once
// One file of a disc image or an unmounted disc: a window of the whole
// image's reader, so the image's own read rules (block reads, errors) apply
// unchanged. Errors name the file, not the image.

#include "platform/file_layer.h"

#include <memory>

class WindowFile final : public InputFile {
public:
    WindowFile(std::shared_ptr<InputFile> image, std::uint64_t offset, std::uint64_t size,
               std::string path);

    // Reads stop at the window's end, and at the image's end when the
    // image is shorter than its file system says.
    std::size_t ReadAt(std::uint64_t pos, std::span<std::byte> buf) override;
    std::size_t ReadAtUncached(std::uint64_t pos, std::span<std::byte> buf) override;
    std::uint64_t Size() override { return m_size; }
    std::uint64_t Held() override;
    const std::string& Path() const override { return m_path; }
    KernelSource Kernel() const override;
    std::optional<std::uint64_t> DiscOffset() override;
    void Steer(const ReadSteering& steering) override { m_image->Steer(steering); }
    bool OwesLastPass() const override { return m_image->OwesLastPass(); }

private:
    template <class Read>
    std::size_t Windowed(std::uint64_t pos, std::span<std::byte> buf, Read read);

    std::shared_ptr<InputFile> m_image;
    std::uint64_t m_offset;
    std::uint64_t m_size;
    std::string m_path;
};
