// Feeds arbitrary disc images (in the sparse form of sparse_image.h) to the
// UDF reader the way velmora-rip meets an image: the image's problem, its
// VIDEO_TS listing, then every listed file opened and its first and last
// bytes read. Nothing may crash, read out of bounds, allocate without bound
// or loop, and a file that opens has the size its listing gave (the first
// listing of its name: a damaged folder may name a file twice).

#include "platform/disc_tree.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/image_tree.h"
#include "sparse_image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace {

// Every image opened is the fuzz input.
class MemoryLayer final : public FileLayer {
public:
    explicit MemoryLayer(const SparseImage& image) : m_image(image) {}
    std::unique_ptr<InputFile> OpenImage(const std::string&) override {
        return std::make_unique<SparseImage>(m_image);
    }

private:
    const SparseImage& m_image;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const SparseImage image({data, size}, "/fuzz.iso");
    MemoryLayer files(image);
    (void)image_tree::Problem(files, "/fuzz.iso");
    const auto tree = image_tree::Open(files, "/fuzz.iso");
    const std::vector<DirEntry> entries = tree->ListVideoTs();
    std::map<std::string, std::uint64_t> sizes;
    for (const DirEntry& e : entries)
        sizes.emplace(e.name, e.size);
    std::array<std::byte, 4096> buf{};
    for (const auto& [name, listed] : sizes) {
        try {
            const auto file = tree->OpenInVideoTs(name);
            if (file->Size() != listed)
                __builtin_trap();
            (void)file->ReadAt(0, buf);
            (void)file->ReadAt(file->Size() > buf.size() ? file->Size() - buf.size() : 0, buf);
        } catch (const FileError&) {
            // A damaged, truncated or scattered file: a message, as wanted.
        }
    }
    return 0;
}
