#pragma once
// The embedded images (skin bitmaps, icon, cursor) live in the widget
// library. A static library's resources are registered only when code asks
// for them, so everything that loads one calls Register() first.

#include <QIcon>

namespace skin_resources {

// Registers the embedded resources once; later calls do nothing.
void Register();

// The program's icon (resource 128) in every size it comes in.
QIcon AppIcon();

} // namespace skin_resources
