#include "platform/ui/detail/FontFiles.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <future>
#include <mutex>

namespace plat::ui::detail {

namespace {

bool MakeConfiguration()
{
    // Qt's font database adopts the current configuration when it first
    // needs one, so a configuration made here is the one it reads.
    FcConfig* config = FcInitLoadConfig();
    if (!config) return false;
    static const char kRejectWebFonts[] =
        "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">"
        "<fontconfig><selectfont><rejectfont><glob>*.woff</glob><glob>*.woff2</glob></rejectfont></selectfont>"
        "</fontconfig>";
    const bool ok = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kRejectWebFonts), FcTrue) &&
                    FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
    FcConfigDestroy(config);  // the current configuration holds its own reference
    return ok;
}

std::mutex g_mutex;
std::shared_future<bool> g_configuration;  // begun on a worker, or made by the first caller

}  // namespace

void BeginPreferPlainFontFiles()
{
    std::lock_guard lock(g_mutex);
    if (!g_configuration.valid()) g_configuration = std::async(std::launch::async, &MakeConfiguration).share();
}

void PreferPlainFontFiles()
{
    static std::atomic<bool> done{false};
    if (done.load(std::memory_order_acquire)) return;
    std::shared_future<bool> configuration;
    {
        std::lock_guard lock(g_mutex);
        if (!g_configuration.valid()) g_configuration = std::async(std::launch::deferred, &MakeConfiguration).share();
        configuration = g_configuration;
    }
    configuration.wait();  // a deferred one runs here, once
    done.store(true, std::memory_order_release);
}

}  // namespace plat::ui::detail
