#include "support/title_read_hook.h"

#include <QString>
#include <utility>

class TitleReadHook::Part final : public InputFile {
public:
    Part(std::unique_ptr<InputFile> file, const Hook& hook)
        : m_file(std::move(file)), m_hook(hook) {}
    std::size_t ReadAt(std::uint64_t pos, std::span<std::byte> buf) override {
        if (!buf.empty())
            m_hook(m_file->Path(), pos / 2048, (pos + buf.size() - 1) / 2048);
        return m_file->ReadAt(pos, buf);
    }
    std::uint64_t Size() override { return m_file->Size(); }
    const std::string& Path() const override { return m_file->Path(); }

private:
    std::unique_ptr<InputFile> m_file;
    const Hook& m_hook;
};

std::unique_ptr<InputFile> TitleReadHook::OpenRead(const std::string& path) {
    auto file = FileLayer::OpenRead(path);
    const QString name = QString::fromStdString(path);
    if (!name.endsWith(QStringLiteral(".VOB"), Qt::CaseInsensitive) ||
        name.endsWith(QStringLiteral("_0.VOB"), Qt::CaseInsensitive))
        return file;
    return std::make_unique<Part>(std::move(file), m_hook);
}
