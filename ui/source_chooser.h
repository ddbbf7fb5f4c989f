#pragma once
// The one way to ask the user for a disc image or a DVD-Video folder.
// Production shows a file dialog in which a file (an image, or any file in
// VIDEO_TS) or a folder that holds DVD-Video can be opened; tests put their
// own answer in its place.

#include <QString>
#include <functional>

class QWidget;

namespace source_chooser {

// Returns the chosen path, or an empty string when the user cancelled.
using Chooser = std::function<QString(QWidget* parent, const QString& startDir)>;

QString Choose(QWidget* parent, const QString& startDir);

// Replaces the file dialog; an empty function puts it back.
void SetChooser(Chooser chooser);

// The title of the file dialog.
inline constexpr const char* kTitle = "Open a Disc Image or DVD-Video Folder";

} // namespace source_chooser
