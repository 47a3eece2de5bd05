/*
 * Counts pictures' bytes against one capacity and hands out each share as a Lease. Decodes block
 * in TakeForDecode, while TryTake answers at once. Both raise m_inUse; Release and ShrinkTo lower
 * it through Give, which wakes blocked decodes, then calls the listeners with neither mutex held.
 */
#include "platform/async/PictureBudget.h"

#include <cassert>
#include <utility>
#include <vector>

namespace plat {

PictureBudget::Lease::Lease(PictureBudget& budget, std::uint64_t bytes)
    : m_budget(&budget), m_bytes(bytes), m_decode(true)
{
    budget.TakeForDecode(bytes);
}

PictureBudget::Lease& PictureBudget::Lease::operator=(Lease&& other) noexcept
{
    if (this == &other) return *this;
    // The share held so far goes back first, or its bytes would stay counted for good.
    Release();
    m_budget = std::exchange(other.m_budget, nullptr);
    m_bytes = std::exchange(other.m_bytes, 0);
    m_decode = std::exchange(other.m_decode, false);
    return *this;
}

void PictureBudget::Lease::ShrinkTo(std::uint64_t bytes)
{
    if (!m_budget || bytes >= m_bytes) return;
    const std::uint64_t given = m_bytes - bytes;
    m_bytes = bytes;
    // Still held: a decode's count stays.
    m_budget->Give(given, false);
}

void PictureBudget::Lease::Release()
{
    // The pointer is cleared first, so a second Release gives nothing back.
    if (PictureBudget* budget = std::exchange(m_budget, nullptr)) budget->Give(std::exchange(m_bytes, 0), m_decode);
}

void PictureBudget::TakeForDecode(std::uint64_t bytes)
{
    std::unique_lock lock(m_mutex);
    ++m_decodesWaiting;
    // With no decode running, size does not matter: at 48 MiB capacity with 40 MiB in use, a 20
    // MiB decode starts and brings the use to 60 MiB.
    m_free.wait(lock, [&] { return m_decodes == 0 || m_inUse + bytes <= m_capacity; });
    --m_decodesWaiting;
    ++m_decodes;
    m_inUse += bytes;
    m_peak = std::max(m_peak, m_inUse);
}

std::optional<PictureBudget::Lease> PictureBudget::TryTake(std::uint64_t bytes)
{
    std::lock_guard lock(m_mutex);
    // An empty budget grants any size, even above the capacity.
    if (m_inUse != 0 && (m_decodesWaiting > 0 || m_inUse + bytes > m_capacity)) return std::nullopt;
    m_inUse += bytes;
    m_peak = std::max(m_peak, m_inUse);
    return Lease(this, bytes, false);
}

void PictureBudget::Give(std::uint64_t bytes, bool decode)
{
    {
        std::lock_guard lock(m_mutex);
        assert(m_inUse >= bytes);
        m_inUse -= bytes;
        if (decode) --m_decodes;
    }
    m_free.notify_all();
    // Copied, so that a listener can call OnGiven or StopTelling without locking m_listenersMutex
    // twice.
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard lock(m_listenersMutex);
        for (const auto& [id, listener] : m_listeners) listeners.push_back(listener);
    }
    for (const auto& listener : listeners) listener();
}

std::uint64_t PictureBudget::OnGiven(std::function<void()> listener)
{
    std::lock_guard lock(m_listenersMutex);
    m_listeners.emplace(++m_lastListener, std::move(listener));
    return m_lastListener;
}

void PictureBudget::StopTelling(std::uint64_t id)
{
    std::lock_guard lock(m_listenersMutex);
    m_listeners.erase(id);
}

std::uint64_t PictureBudget::InUse()
{
    std::lock_guard lock(m_mutex);
    return m_inUse;
}

std::uint64_t PictureBudget::Peak()
{
    std::lock_guard lock(m_mutex);
    return m_peak;
}

void PictureBudget::ResetPeak()
{
    std::lock_guard lock(m_mutex);
    // Bytes still held count towards the new peak, so it does not restart from zero.
    m_peak = m_inUse;
}

PictureBudget& SharedPictureBudget()
{
    // Never destroyed: decodes and downloads still running at exit give back into it.
    static PictureBudget* budget = new PictureBudget;
    return *budget;
}

}  // namespace plat
