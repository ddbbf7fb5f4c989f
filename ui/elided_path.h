#pragma once
// A drop-down list too narrow for the paths it holds: the closed box shows
// the chosen path's end, with its middle left out ("/home/…/film.iso"),
// and tells the whole path in its tooltip and to screen readers.

class QComboBox;
class QString;

namespace elided_path {

// Watches box for as long as it lives; name is what screen readers call
// the box ("Source"), followed by the chosen path.
void Watch(QComboBox* box, const QString& name);

} // namespace elided_path
