#include "catalogue/desktop_memory.h"

#include "platform/file_layer.h"

DesktopMemory::DesktopMemory(FileLayer& files, std::string statePath)
    : m_file(files, std::move(statePath)),
      m_sources(m_file.State(), [&files](const std::string& root) {
          return files.Follow(root).kind != FileLayer::Target::Kind::None;
      }) {
    m_file.Load();
}
