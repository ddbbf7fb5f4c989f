#pragma once
// The embedded images (skin bitmaps, icon, cursor) live in the widget
// library. A static library's resources are registered only when code asks
// for them, so everything that loads one calls Register() first.

namespace skin_resources {

// Registers the embedded resources once; later calls do nothing.
void Register();

} // namespace skin_resources
