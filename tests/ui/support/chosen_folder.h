#pragma once
// Answers the folder seam with a fixed folder while it lives, and remembers
// the title the dialog asked with and the folder it opened at.

#include <QString>

class ChosenFolder {
public:
    explicit ChosenFolder(const QString& answer);
    ~ChosenFolder();
    ChosenFolder(const ChosenFolder&) = delete;
    ChosenFolder& operator=(const ChosenFolder&) = delete;

    QString title;
    QString startDir;
};
