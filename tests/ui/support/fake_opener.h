#pragma once
// Stands in for the desktop's opener (xdg-open) while it lives: a script
// first on PATH that notes each page it is handed and exits with the status
// given. With a negative status there is no opener on PATH at all.

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

class FakeOpener {
public:
    explicit FakeOpener(int exitStatus);
    ~FakeOpener();
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // The pages handed over so far, in order.
    QStringList Opened() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
