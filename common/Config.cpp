#include "common/Config.h"

#include <mutex>

#include "platform/core/Environment.h"

namespace veltra {

namespace {

std::mutex g_mutex;
std::u16string* g_baseUrl = nullptr;

}  // namespace

std::u16string ApiBaseUrl()
{
    // A copy taken under the lock: a test may set a new URL while pool
    // threads build requests.
    std::lock_guard lock(g_mutex);
    if (!g_baseUrl) {
        auto fromEnv = plat::GetEnv(u"VELTRA_API_BASE_URL");
        // Intentionally leaked: read from any thread until the process ends.
        g_baseUrl = new std::u16string(fromEnv && !fromEnv->empty() ? *fromEnv : std::u16string(kDefaultApiBaseUrl));
    }
    return *g_baseUrl;
}

void SetApiBaseUrlForTesting(std::u16string url)
{
    std::lock_guard lock(g_mutex);
    if (!g_baseUrl) g_baseUrl = new std::u16string;
    *g_baseUrl = std::move(url);
}

}  // namespace veltra
