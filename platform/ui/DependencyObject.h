#pragma once
// The common base of every object the markup can create (elements, brushes,
// row definitions, resource dictionaries, transforms, ...).
#include <memory>
#include <string_view>

#include "platform/ui/Types.h"

namespace plat::ui {

class DependencyObject : public std::enable_shared_from_this<DependencyObject> {
public:
    virtual ~DependencyObject() = default;
    // The class name as markup spells it ("Grid", "SolidColorBrush").
    virtual std::u16string_view TypeName() const = 0;

protected:
    DependencyObject() = default;
    DependencyObject(const DependencyObject&) = delete;
    DependencyObject& operator=(const DependencyObject&) = delete;
};

}  // namespace plat::ui
