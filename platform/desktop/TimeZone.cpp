/*
 * Takes the name from the first source that has one: the test override, Qt's zone data, then the C
 * library.
 */
#include "platform/desktop/TimeZone.h"

#include <QLocale>
#include <QTimeZone>

#include <ctime>
#include <utility>

#include "platform/core/Text.h"
#include "platform/qt/QtText.h"

namespace plat::desktop {

namespace {

// An engaged but empty string still counts as set.
std::optional<std::u16string> g_override;

}  // namespace

std::u16string TimeZoneStandardName()
{
    if (g_override) return *g_override;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (zone.isValid()) {
        const QString name =
            zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName, QLocale(QLocale::Chinese, QLocale::China));
        if (!name.isEmpty()) return qt::FromQString(name);
    }
    ::tzset();
    // tzset has just filled tzname from TZ; element 0 is the standard-time name.
    return ::tzname[0] ? plat::Utf8ToUtf16(::tzname[0]) : std::u16string();
}

void SetTimeZoneStandardNameForTesting(std::optional<std::u16string> name)
{
    g_override = std::move(name);
}

}  // namespace plat::desktop
