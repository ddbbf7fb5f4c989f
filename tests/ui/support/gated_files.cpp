#include "support/gated_files.h"

#include <chrono>

GatedFiles::GatedFiles(std::string fileName) : m_fileName(std::move(fileName)) {}

std::unique_ptr<OutputFile> GatedFiles::Create(const std::string& path) {
    if (path.ends_with("/" + m_fileName)) {
        m_reached = true;
        std::unique_lock lock(m_mutex);
        // Bounded, so that a failing test cannot hang the worker for good.
        m_opened.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
    }
    return FileLayer::Create(path);
}

void GatedFiles::Open() {
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_opened.notify_all();
}
