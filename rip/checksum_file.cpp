/*
 * Reads, edits and writes the output folder's checksum file as a list of items kept in file order:
 * other programs' lines exactly as read, and records that pair a file name with its digest and a
 * disc-and-cell label. Read pairs each record comment line with the digest line right after it.
 * Find, Put and Drop work on records by name, and Text writes the list back in the same two-line
 * form, so a read followed by a write keeps other lines where they stood. DigestOf hashes any file
 * through a caller's reader in buffer-sized pieces.
 */
#include "rip/checksum_file.h"

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"
#include "platform/sha256.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace {

constexpr std::string_view kRecordKey = "# velmora: ifo-sha256 ";

bool IsDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A name sha256sum reads back without escapes, and that names a file in
// the folder itself.
bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\\n\r") == std::string_view::npos;
}

} // namespace

ChecksumFile ChecksumFile::Read(FileLayer& files, const std::string& dir) {
    ChecksumFile sums;
    std::string text;
    try {
        const std::string path = path_resolver::Join(dir, kName);
        if (files.At(path) != FileLayer::Entry::Regular)
            return sums;
        const auto file = files.OpenRead(path);
        // At most kMaxBytes are read; the second resize shrinks the text to what ReadAt returned,
        // so a short read leaves a shorter text rather than trailing zero bytes.
        text.resize(static_cast<std::size_t>(std::min(file->Size(), kMaxBytes)));
        text.resize(file->ReadAt(0, std::as_writable_bytes(std::span(text))));
    } catch (const FileError&) {
        return sums;
    }
    std::istringstream in(text);
    std::string line;
    // A parsed record comment waits here and is used only if the very next line is its digest
    // line.
    std::optional<Record> pending; // from the comment line just read
    while (std::getline(in, line)) {
        // Dropping a trailing CR lets a file with CRLF line ends parse like one with LF.
        if (line.ends_with('\r'))
            line.pop_back();
        if (line.starts_with(kRecordKey)) {
            std::istringstream words(line.substr(kRecordKey.size()));
            Record record;
            std::string rest;
            words >> record.label.digest;
            std::getline(words >> std::ws, rest);
            // A record comment whose cell text does not parse is kept as another program's line.
            if (RescueMap::ParseCellText(rest, record.label))
                pending = std::move(record);
            else
                sums.m_items.push_back({line, {}, {}});
            continue;
        }
        // "<digest>  <name>", the two spaces sha256sum writes for a file
        // read as text, or " *" for binary.
        if (pending && line.size() > 66 && IsDigest(std::string_view(line).substr(0, 64)) &&
            line[64] == ' ' && (line[65] == ' ' || line[65] == '*') &&
            IsPlainName(std::string_view(line).substr(66))) {
            // The line is 64 hex digits, a space, a space or '*', then the name from offset 66;
            // "size() > 66" requires a name of at least one character.
            pending->digest = line.substr(0, 64);
            const std::string name = line.substr(66);
            // An earlier record of the same name gives way, so each name has at most one record
            // and the later line wins.
            sums.Drop(name);
            // exchange empties pending, so the next line starts without a waiting record.
            sums.m_items.push_back({{}, name, std::exchange(pending, std::nullopt)});
            continue;
        }
        // Any other line breaks the pair: a waiting record comment is discarded, and this line is
        // kept as it stands. A digest line with no comment before it lands here too.
        pending.reset();
        sums.m_items.push_back({line, {}, {}});
    }
    return sums;
}

// Other programs' lines carry no record, so they never match a name.
const ChecksumFile::Record* ChecksumFile::Find(const std::string& name) const {
    for (const Item& item : m_items)
        if (item.record && item.name == name)
            return &*item.record;
    return nullptr;
}

// Replacing in place keeps the record where it stood in the file; a new name goes at the end.
void ChecksumFile::Put(const std::string& name, Record record) {
    for (Item& item : m_items)
        if (item.record && item.name == name) {
            item.record = std::move(record);
            return;
        }
    m_items.push_back({{}, name, std::move(record)});
}

// Only the first match is erased, which is enough because Read and Put keep names unique.
bool ChecksumFile::Drop(const std::string& name) {
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [&](const Item& i) { return i.record && i.name == name; });
    if (it == m_items.end())
        return false;
    m_items.erase(it);
    return true;
}

// Each record becomes its comment line, then "<digest>  <name>" with the two spaces that sha256sum
// uses for text mode.
std::string ChecksumFile::Text() const {
    std::string text;
    for (const Item& item : m_items) {
        if (!item.record) {
            text += item.line + "\n";
            continue;
        }
        text += std::string(kRecordKey) + item.record->label.digest + " " +
                RescueMap::CellText(item.record->label) + "\n";
        text += item.record->digest + "  " + item.name + "\n";
    }
    return text;
}

// The whole file is rebuilt from Text, and FileError from any step reaches the caller.
void ChecksumFile::Write(FileLayer& files, const std::string& dir) const {
    const std::string text = Text();
    const auto file = files.Create(path_resolver::Join(dir, kName));
    file->WriteAt(0, std::as_bytes(std::span(text.data(), text.size())));
    file->Sync();
    file->Commit();
}

// Example: for size 5000 with a 2048-byte buffer, the loop reads 2048, 2048 and 904 bytes. A short
// read gives nothing rather than a digest of fewer bytes. A size of 0 gives the digest of empty
// input.
std::optional<std::string> ChecksumFile::DigestOf(const Reader& read, std::uint64_t size,
                                                  std::span<std::byte> buffer) {
    Sha256 sha;
    for (std::uint64_t pos = 0; pos < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - pos));
        if (read(pos, buffer.first(n)) != n)
            return std::nullopt;
        sha.Add(buffer.first(n));
        pos += n;
    }
    return sha.HexDigest();
}
