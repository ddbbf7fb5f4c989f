#pragma once
// Tooltips that can be read: where the system's tooltip colours are too
// close to each other (wine's default theme gives pale grey on white), the
// classic black on pale yellow is used instead; readable colours are left
// as the system gives them.

class QPalette;

namespace tooltip_colours {

// The contrast ratio of two colours' relative luminances (1 to 21), as the
// web's accessibility guidelines define it.
double Contrast(const QPalette& palette);

// Fixes palette's tooltip colours when they contrast less than 4.5 to 1;
// true when it changed them.
bool MakeReadable(QPalette& palette);

// MakeReadable on the application's tooltip palette, and on each tooltip as
// it shows: Windows' own style gives a tooltip the text colour of the
// system's theme, whatever the application's palette says.
void Apply();

} // namespace tooltip_colours
