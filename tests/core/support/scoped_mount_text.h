#pragma once
// Points the mount table at a made-up text while it lives, and back at the
// live /proc/self/mountinfo afterwards, so later tests see the real one.

#include <string>

class ScopedMountText {
public:
    ScopedMountText() = default;
    ~ScopedMountText();
    ScopedMountText(const ScopedMountText&) = delete;
    ScopedMountText& operator=(const ScopedMountText&) = delete;

    void Set(std::string text);
};
