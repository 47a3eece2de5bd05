#pragma once
// Handlers that outlive their object (timer ticks, pool callbacks, posted
// work) hold it weakly and do nothing once it is gone:
//
//   m_refreshTimer.Tick(plat::weak_handler(weak_from_this(),
//       [](MainWindow& self) { self.RefreshProfiles(); }));
//
//   queue.TryEnqueue(plat::weak_handler(weak, [](MainWindow& self) { self.HandleNetworkChange(); }));
//
// The object is held strongly for the duration of each call.
#include <memory>
#include <utility>

namespace plat {

template <class T, class F>
auto weak_handler(std::weak_ptr<T> weak, F handler)
{
    return [weak = std::move(weak), handler = std::move(handler)](auto&&... args) {
        if (auto self = weak.lock()) handler(*self, std::forward<decltype(args)>(args)...);
    };
}

// A weak reference to an object owned by a std::shared_ptr, typed as the
// object itself even when enable_shared_from_this names a base class.
template <class T>
std::weak_ptr<T> get_weak(T& object)
{
    if (auto strong = object.weak_from_this().lock()) return std::static_pointer_cast<T>(strong);
    return {};
}

}  // namespace plat
