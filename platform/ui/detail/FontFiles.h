#pragma once
// The font files this process's text is drawn from.

namespace plat::ui::detail {

// Leaves the web formats (WOFF, WOFF2) out of the fonts this process sees:
// FreeType unpacks such a file whole each time it opens it (some 30 ms for the
// icon font), and every family the client draws with is installed as TrueType
// or OpenType too. Call before any font is made (text::MakeFont calls it);
// it waits for a configuration begun by BeginPreferPlainFontFiles, and later
// calls do nothing.
void PreferPlainFontFiles();

// Makes that configuration on a worker thread (reading fontconfig's files
// takes some milliseconds), so that it is made while the window is built.
void BeginPreferPlainFontFiles();

}  // namespace plat::ui::detail
