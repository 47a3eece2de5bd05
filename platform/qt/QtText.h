#pragma once
// Internal to platform/ (includes Qt): our UTF-16 strings to Qt's and back.
// Both copy the code units as they are: no byte-order mark is read or dropped,
// and lone surrogates pass through.
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace plat::qt {

inline QString ToQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQString(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

inline std::string ToUtf8(std::u16string_view text)
{
    return ToQString(text).toStdString();
}

}  // namespace plat::qt
