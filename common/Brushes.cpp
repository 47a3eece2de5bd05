#include "common/Brushes.h"

#include "platform/ui/Application.h"
#include "platform/ui/Brush.h"

namespace veltra {

using namespace plat::ui;

namespace {

// Throws when the key is missing (as the platform's lookup does).
Object LookupAppResource(const std::u16string& key)
{
    auto& app = Application::Current();
    return app.Resources().Lookup(key, app.RequestedTheme());
}

}  // namespace

std::shared_ptr<Brush> BrushRes(const std::u16string& key)
{
    try {
        if (auto brush = as<Brush>(LookupAppResource(key))) return brush;
    } catch (...) {
        // Every lookup failure ends in the fallback below.
    }
    return make<SolidColorBrush>(Color{255, 0, 0, 0});
}

std::shared_ptr<Brush> TransparentBrush()
{
    return make<SolidColorBrush>(Color{0, 0, 0, 0});
}

std::shared_ptr<Brush> BrushResOrGray(const char16_t* key)
{
    try {
        const Object value = LookupAppResource(key ? std::u16string(key) : std::u16string());
        // A strict conversion: an empty object converts (to null), anything
        // that is not a brush does not.
        if (auto* object = std::any_cast<std::shared_ptr<DependencyObject>>(&value)) {
            if (!*object) return nullptr;
            if (auto brush = std::dynamic_pointer_cast<Brush>(*object)) return brush;
        }
    } catch (...) {}
    return make<SolidColorBrush>(Color{255, 245, 245, 245});
}

}  // namespace veltra
