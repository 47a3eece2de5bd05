/*
 * Holds XAML shape markup as UTF-16 string constants, joined at compile time from macros that
 * carry the shared stroke attributes. The macros build on one another, from bare stroke to
 * round-capped path to round-joined path, and are undefined at the end so that they do not leak
 * into including files. Each constant is one or more sibling elements without a common parent, so
 * the code that loads it has to supply the surrounding canvas.
 */
#pragma once
// The shapes of the add-friend card's three quick tiles, drawn on a 24 x 24
// canvas in white strokes with round ends (MainWindow::MakeXamlPathIcon).

namespace winrt::VeltraIM::implementation {

// A macro rather than a constant, because the compiler joins only adjacent literals. The leading
// space separates it from the text before it.
#define VELTRA_AF_STROKE u" Stroke=\"White\" StrokeThickness=\"2\""
// Leaves the tag open: each use adds its Data attribute and the closing "/>".
#define VELTRA_AF_PATH u"<Path" VELTRA_AF_STROKE u" StrokeStartLineCap=\"Round\" StrokeEndLineCap=\"Round\""
#define VELTRA_AF_ROUND_PATH VELTRA_AF_PATH u" StrokeLineJoin=\"Round\""

inline constexpr const char16_t* kPhoneIconShapes =
    VELTRA_AF_ROUND_PATH
    u" Data=\"M22 16.92v3a2 2 0 0 1-2.18 2 19.79 19.79 0 0 1-8.63-3.07 19.5 19.5 0 0 1-6-6 19.79 19.79 0 0 1-3.07-8.67A2 "
    u"2 0 0 1 4.11 2h3a2 2 0 0 1 2 1.72 12.84 12.84 0 0 0 .7 2.81 2 2 0 0 1-.45 2.11L8.09 9.91a16 16 0 0 0 6 6l1.27-1.27a2 "
    u"2 0 0 1 2.11-.45 12.84 12.84 0 0 0 2.81.7A2 2 0 0 1 22 16.92z\"/>";

// Segments 0.01 long, such as "M12 3h.01", show up as dots, because the round caps give them the
// stroke's width.
inline constexpr const char16_t* kQrIconShapes =
    u"<Rectangle Canvas.Left=\"3\" Canvas.Top=\"3\" Width=\"5\" Height=\"5\" RadiusX=\"1\" RadiusY=\"1\"" VELTRA_AF_STROKE u"/>"
    u"<Rectangle Canvas.Left=\"16\" Canvas.Top=\"3\" Width=\"5\" Height=\"5\" RadiusX=\"1\" RadiusY=\"1\"" VELTRA_AF_STROKE u"/>"
    u"<Rectangle Canvas.Left=\"3\" Canvas.Top=\"16\" Width=\"5\" Height=\"5\" RadiusX=\"1\" RadiusY=\"1\"" VELTRA_AF_STROKE u"/>"
    VELTRA_AF_ROUND_PATH u" Data=\"M21 16h-3a2 2 0 0 0-2 2v3\"/>"
    VELTRA_AF_PATH u" Data=\"M21 21v.01\"/>"
    VELTRA_AF_ROUND_PATH u" Data=\"M12 7v3a2 2 0 0 1-2 2H7\"/>"
    VELTRA_AF_PATH u" Data=\"M3 12h.01\"/>"
    VELTRA_AF_PATH u" Data=\"M12 3h.01\"/>"
    VELTRA_AF_PATH u" Data=\"M12 16v.01\"/>"
    VELTRA_AF_PATH u" Data=\"M16 12h1\"/>"
    VELTRA_AF_PATH u" Data=\"M21 12v.01\"/>"
    VELTRA_AF_PATH u" Data=\"M12 21v-1\"/>";

inline constexpr const char16_t* kAtIconShapes =
    u"<Ellipse Canvas.Left=\"8\" Canvas.Top=\"8\" Width=\"8\" "
    u"Height=\"8\"" VELTRA_AF_STROKE u"/>" VELTRA_AF_ROUND_PATH u" Data=\"M16 8v5a3 3 0 0 0 6 0v-1a10 10 0 1 0-4 8\"/>";

#undef VELTRA_AF_ROUND_PATH
#undef VELTRA_AF_PATH
#undef VELTRA_AF_STROKE

}  // namespace winrt::VeltraIM::implementation
