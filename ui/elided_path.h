#pragma once
// A drop-down list too narrow for the paths it holds: the closed box shows
// the chosen path's root and its name whole, the folders between left out
// ("/…/film.iso", "Z:\…\été.iso"), and tells the whole path in its tooltip
// and to screen readers. With nothing chosen it shows its placeholder, so a
// box whose one entry is a chooser does not look empty.

#include <QStringList>

class QComboBox;
class QFontMetrics;
class QString;

namespace elided_path {

// Watches box for as long as it lives; name is what screen readers call
// the box ("Source"), followed by the chosen path.
void Watch(QComboBox* box, const QString& name);

// path as the closed box shows it in width pixels. Where another of others
// ends in the same name (two my.iso), the folder where their paths part
// is shown before the name ("…b/my.iso"), so the two are told apart.
QString Shortened(const QString& path, const QStringList& others, const QFontMetrics& metrics,
                  int width);

} // namespace elided_path
