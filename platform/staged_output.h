#pragma once
// An output's way to its final name, once for every system. The file is new:
// unnamed where the file system has such files, else under a hidden name
// beside the final one, registered with the pending names before it exists
// (Add, Making, Made), so that a signal on any thread cannot leave it
// behind. One move puts it onto the final name, at Commit(), or at a
// checkpoint (PlaceNow) while it stays open; dropped before either, its
// hidden name is deleted. A folder or another odd thing at the final name is
// refused, and a failure whose cause is the folder gone names the folder.
//
// Each system's output (file_layer.cpp, file_layer_win.cpp) derives from it
// and does only the steps: create, link, move, close, and the bytes.

#include "platform/file_error.h"
#include "platform/file_layer.h"

#include <string>

class StagedOutput : public OutputFile {
public:
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;
    ~StagedOutput() override;

    bool PlaceNow() final;
    void Commit() final;
    const std::string& Path() const final { return m_path; }

protected:
    // Refuses an odd final name at once.
    explicit StagedOutput(std::string path);

    // Makes the file: unnamed where asked and the system has one, else under
    // a hidden name. The system's constructor calls it once its own members
    // are there. Throws FileError.
    void Start(bool unnamed);

    // The folder of the final name, and the final name's own part.
    const std::string& Folder() const { return m_dir; }
    const std::string& Base() const { return m_base; }

    // A system error of the output: where the folder is gone, the folder is
    // named, as the output's own name cannot be missing.
    [[noreturn]] void Fail(int error) const;

    // What MoveOntoFinal returns where the system will not move a file that
    // is open elsewhere too: nothing changed.
    static constexpr int kNotWhileOpen = -1;

    // The steps. An int result is 0 or the system's error code, which
    // ErrorOf turns into a FileError and NameTaken tells an existing
    // name by.
    // A new unnamed file; false where the file system has none. Throws
    // FileError on any other failure.
    virtual bool OpenUnnamed() { return false; }
    // Creates the file new at hidden, never through a link.
    virtual int CreateAt(const std::string& hidden) = 0;
    // Gives the unnamed file the name, which must be free.
    virtual int LinkUnnamedAt(const std::string& name) = 0;
    // Moves the file at hidden onto the final name, replacing what is there;
    // keepOpen: at a checkpoint, the file stays open for writing; else it is
    // closed first (a late failure of it throws FileError).
    virtual int MoveOntoFinal(const std::string& hidden, bool keepOpen) = 0;
    // Closes the file under its final name. Throws FileError.
    virtual void Close() = 0;
    virtual bool NameTaken(int error) const = 0;
    virtual FileError ErrorOf(const std::string& path, int error) const = 0;

private:
    template <typename Make> void TakeHiddenName(Make make);
    void RefuseOddTarget() const;
    // Under the final name now: the hidden name and its pending one gone.
    void Named();

    std::string m_path, m_dir, m_base;
    std::string m_hidden;  // the temporary's name, while it has one
    int m_slot = -1;       // its pending name's
    bool m_placed = false; // under its final name since PlaceNow()
};
