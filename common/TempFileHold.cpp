/*
 * Counts the holds on each path in one map shared by the process and guarded by a mutex. Each
 * TempFileHold with a path owns one count, and an empty path means it holds nothing. A move hands
 * the count over without touching the map.
 */
#include "common/TempFileHold.h"

#include <map>
#include <mutex>
#include <utility>

namespace veltra {

namespace {

// Uploads and downloads run on the pool as well as on the UI thread.
std::mutex g_holdMutex;
std::map<std::u16string, int, std::less<>> g_holds;

}  // namespace

TempFileHold::TempFileHold(std::u16string path) : m_path(std::move(path))
{
    if (m_path.empty()) return;
    std::lock_guard lock(g_holdMutex);
    ++g_holds[m_path];
}

TempFileHold::~TempFileHold()
{
    Release();
}

TempFileHold::TempFileHold(TempFileHold&& other) noexcept : m_path(std::exchange(other.m_path, {}))
{}

TempFileHold& TempFileHold::operator=(TempFileHold&& other) noexcept
{
    if (this != &other) {
        // The old count goes back before the new path is taken.
        Release();
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

void TempFileHold::Release() noexcept
{
    if (m_path.empty()) return;
    std::lock_guard lock(g_holdMutex);
    // Two holds on one path count 2; the first release leaves 1 and the path stays held.
    if (auto it = g_holds.find(m_path); it != g_holds.end() && --it->second <= 0) g_holds.erase(it);
    m_path.clear();
}

bool IsTempFileHeld(std::u16string_view path)
{
    std::lock_guard lock(g_holdMutex);
    return g_holds.find(path) != g_holds.end();
}

}  // namespace veltra
