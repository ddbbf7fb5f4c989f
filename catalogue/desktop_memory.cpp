#include "catalogue/desktop_memory.h"

#include <sys/stat.h>

DesktopMemory::DesktopMemory(FileLayer& files, std::string statePath)
    : m_file(files, std::move(statePath)), m_sources(m_file.State(), [](const std::string& root) {
          struct stat st {};
          return ::stat(root.c_str(), &st) == 0;
      }) {
    m_file.Load();
}
