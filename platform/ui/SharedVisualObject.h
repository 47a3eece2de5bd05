#pragma once
// An object that many elements paint with (a brush, a transform): when it
// changes, every element that uses it is marked for repainting.
#include <memory>
#include <vector>

#include "platform/ui/DependencyObject.h"

namespace plat::ui {

class UIElement;

class SharedVisualObject : public DependencyObject {
public:
    // Called by elements that use this object. Users are held weakly.
    void AddUser(const std::shared_ptr<UIElement>& element);
    // Invalidates the visual of every live user (and their layout when the
    // change alters sizes, as a decoded image does).
    virtual void NotifyChanged(bool affectsLayout = false);
    std::size_t UserCountForTesting() const { return m_users.size(); }

private:
    std::vector<std::weak_ptr<UIElement>> m_users;
    std::size_t m_pruneAt = 16;
};

}  // namespace plat::ui
