/*
 * Both UTF-8 helpers go through QString, and each conversion passes an explicit length, so
 * embedded nulls survive and views need no terminator.
 */
#pragma once
// Private to platform/ui: conversions between our UTF-16 strings and Qt's.
#include <QString>
#include <string>

namespace plat::ui::detail {

inline QString ToQString(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
// Both sizes count UTF-16 units, not characters: U+1F600 is one surrogate pair and copies as 2.
inline std::u16string FromQString(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())); }
inline std::string ToUtf8(std::u16string_view s) { return ToQString(s).toStdString(); }
inline std::u16string FromUtf8(std::string_view s) { return FromQString(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()))); }

}  // namespace plat::ui::detail
