#pragma once
// Points the mount table at a made-up /proc/self/mountinfo while it lives:
// the given folders appear as mounted discs (iso9660 on /dev/sr*), beside a
// root file system that is no disc. Restores the live table afterwards.

#include <string>
#include <vector>

class ScopedMountSource {
public:
    explicit ScopedMountSource(const std::vector<std::string>& discRoots);
    ~ScopedMountSource();
    ScopedMountSource(const ScopedMountSource&) = delete;
    ScopedMountSource& operator=(const ScopedMountSource&) = delete;
};
