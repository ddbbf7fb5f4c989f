#include "catalogue/desktop_memory.h"

#include "catalogue/disc_source.h"

#include <sys/stat.h>

DesktopMemory::DesktopMemory(FileLayer& files, std::string statePath, std::string configuredDrive)
    : m_file(files, std::move(statePath)),
      m_sources(
          m_file.State(), std::move(configuredDrive),
          [](const std::string& root) {
              struct stat st {};
              return ::stat(root.c_str(), &st) == 0;
          },
          [&files](const std::string& root) { return ResolveDiscSource(files, root).Usable(); }) {
    m_file.Load();
}
