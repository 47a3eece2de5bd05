#pragma once
// The font files this process's text is drawn from.

namespace plat::ui::detail {

// Leaves the web formats (WOFF, WOFF2) out of the fonts this process sees:
// FreeType unpacks such a file whole each time it opens it (some 30 ms for the
// icon font), and every family the client draws with is installed as TrueType
// or OpenType too. Call once the application object exists and before any
// text is laid out; later calls do nothing.
void PreferPlainFontFiles();

}  // namespace plat::ui::detail
