#pragma once
// A file layer that calls a hook before each read of a title VOB part
// (VTS_nn_m.VOB, m > 0), with the title-set sectors the read touches; the
// hook may throw (a scratch) or signal (the session ending). No copy inside
// the kernel passes by it. Everything else goes to the system's files.

#include "platform/file_layer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TitleReadHook final : public FileLayer {
public:
    // first and last: the title-set sectors of the read, in one part whose
    // sectors are the title set's (a disc of one part).
    using Hook =
        std::function<void(const std::string& path, std::uint64_t first, std::uint64_t last)>;
    explicit TitleReadHook(Hook hook) : m_hook(std::move(hook)) {}

    std::unique_ptr<InputFile> OpenRead(const std::string& path) override;

private:
    class Part;
    Hook m_hook;
};
