#pragma once
// A file layer that holds the creation of one output file until the test
// lets it go, so that a rip can be caught at a known point. Everything else
// goes to the system's files.

#include "platform/file_layer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

class GatedFiles : public FileLayer {
public:
    // Holds the output whose path ends in "/" + fileName.
    explicit GatedFiles(std::string fileName);

    std::unique_ptr<OutputFile> Create(const std::string& path) override;

    // Whether the worker has come to the held file.
    bool Reached() const { return m_reached; }
    // Lets the worker go on.
    void Open();

private:
    std::string m_fileName;
    std::atomic<bool> m_reached{false};
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};
