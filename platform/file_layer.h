#pragma once
// The file layer: every byte Velmora reads from a disc or writes to an output
// goes through these interfaces. The system layer is plain POSIX; tests put a
// fault-injecting layer in its place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class InputFile {
public:
    virtual ~InputFile() = default;
    // Reads up to buf.size() bytes at pos; fewer only at the end of the file.
    // Throws FileError on a system failure.
    virtual std::size_t ReadAt(std::uint64_t pos, std::span<std::byte> buf) = 0;
    virtual std::uint64_t Size() = 0;
    virtual const std::string& Path() const = 0;
};

class OutputFile {
public:
    virtual ~OutputFile() = default;
    // Writes all of data or throws FileError.
    virtual void Write(std::span<const std::byte> data) = 0;
    // Closes and reports a late failure (a full disk on a network file system).
    virtual void Close() = 0;
    virtual const std::string& Path() const = 0;
};

class FileLayer {
public:
    virtual ~FileLayer() = default;
    // Both throw FileError (path and errno) when the file cannot be opened.
    virtual std::unique_ptr<InputFile> OpenRead(const std::string& path);
    // Creates the file, replacing one of the same name.
    virtual std::unique_ptr<OutputFile> Create(const std::string& path);

    static FileLayer& System();
};
