#include "platform/state_file.h"

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_text.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace {

constexpr std::string_view kHeader = "# velmora: what the program remembers between runs";

std::string_view WithoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// A value holding a line end cannot be written as one line: such a path is
// not remembered.
bool Writable(const std::string& value) {
    return value.find_first_of("\r\n") == std::string::npos;
}

} // namespace

void UserState::Remember(const std::string& root) {
    source = root;
    titleSet.clear();
    if (!Writable(root))
        return;
    std::erase_if(recent, [&](const std::string& r) {
        return WithoutTrailingSlashes(r) == WithoutTrailingSlashes(root);
    });
    recent.insert(recent.begin(), root);
    if (recent.size() > kMaxRecent)
        recent.resize(kMaxRecent);
}

StateFile::StateFile(FileLayer& files, std::string path)
    : m_files(files), m_path(std::move(path)) {}

std::string StateFile::Format(const UserState& state) {
    std::string text(kHeader);
    text += '\n';
    const auto line = [&](std::string_view key, const std::string& value) {
        if (!value.empty() && Writable(value))
            text.append(key).append("=").append(value).append("\n");
    };
    line("output", state.outputDir);
    line("source", state.source);
    line("titleset", state.titleSet);
    for (const std::string& root : state.recent)
        line("recent", root);
    return text;
}

UserState StateFile::Parse(const std::string& text) {
    UserState state;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t eol = rest.find('\n');
        std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t eq = line.find('=');
        if (line.starts_with('#') || eq == std::string_view::npos || eq + 1 == line.size())
            continue;
        const std::string_view key = line.substr(0, eq);
        std::string value(line.substr(eq + 1));
        if (key == "output")
            state.outputDir = std::move(value);
        else if (key == "source")
            state.source = std::move(value);
        else if (key == "titleset")
            state.titleSet = std::move(value);
        else if (key == "recent" && state.recent.size() < UserState::kMaxRecent)
            state.recent.push_back(std::move(value));
    }
    return state;
}

void StateFile::Load() {
    m_state = {};
    if (m_path.empty())
        return;
    try {
        const std::unique_ptr<InputFile> file = m_files.OpenRead(m_path);
        std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), kMaxBytes)),
                         '\0');
        const std::size_t got = file->ReadAt(0, std::as_writable_bytes(std::span(text)));
        text.resize(got);
        m_state = Parse(text);
    } catch (const FileError&) {
        // Missing, unreadable or not a regular file: nothing remembered.
    }
}

bool StateFile::Save() const {
    if (m_path.empty())
        return false;
    std::error_code ec;
    const std::filesystem::path folder = path_text::ToPath(m_path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    try {
        const std::string text = Format(m_state);
        const std::unique_ptr<OutputFile> file = m_files.Create(m_path);
        file->WriteAt(0, std::as_bytes(std::span(text)));
        file->Commit();
        return true;
    } catch (const FileError&) {
        return false;
    }
}
