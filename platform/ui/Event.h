#pragma once
// Events: a handler list where adding returns a token and the token removes it.
// Elements expose them as `auto t = b->Click(handler); b->Click(t);`.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace plat::ui {

struct event_token {
    std::int64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(const event_token&, const event_token&) = default;
};

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    event_token Add(Handler handler)
    {
        event_token token{++m_lastToken};
        m_handlers.emplace_back(token, std::move(handler));
        return token;
    }
    void Remove(event_token token)
    {
        std::erase_if(m_handlers, [&](const auto& h) { return h.first == token; });
    }
    // Handlers may add or remove handlers while running: each call works on a copy.
    void Raise(Args... args) const
    {
        if (m_handlers.empty()) return;
        auto handlers = m_handlers;
        for (auto& h : handlers) h.second(args...);
    }
    bool Empty() const { return m_handlers.empty(); }

private:
    std::vector<std::pair<event_token, Handler>> m_handlers;
    std::int64_t m_lastToken = 0;
};

}  // namespace plat::ui
