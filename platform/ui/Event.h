#pragma once
// Events: a handler list where adding returns a token and the token removes it.
// Elements expose them as `auto t = b->Click(handler); b->Click(t);`.
#include <cstdint>
#include <functional>
#include <memory>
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

    Event() = default;
    Event(const Event& other) : m_state(other.m_state ? std::make_unique<State>(*other.m_state) : nullptr) {}
    Event& operator=(const Event& other)
    {
        if (this != &other) m_state = other.m_state ? std::make_unique<State>(*other.m_state) : nullptr;
        return *this;
    }
    Event(Event&&) noexcept = default;
    Event& operator=(Event&&) noexcept = default;

    event_token Add(Handler handler)
    {
        if (!m_state) m_state = std::make_unique<State>();
        event_token token{++m_state->lastToken};
        m_state->handlers.emplace_back(token, std::move(handler));
        return token;
    }
    void Remove(event_token token)
    {
        if (m_state) std::erase_if(m_state->handlers, [&](const auto& h) { return h.first == token; });
    }
    // Handlers may add or remove handlers while running: each call works on a copy.
    void Raise(Args... args) const
    {
        if (Empty()) return;
        auto handlers = m_state->handlers;
        for (auto& h : handlers) h.second(args...);
    }
    bool Empty() const { return !m_state || m_state->handlers.empty(); }

private:
    // Made when the first handler comes: most events of most elements never
    // get one, and an element carries many.
    struct State {
        std::vector<std::pair<event_token, Handler>> handlers;
        std::int64_t lastToken = 0;
    };
    std::unique_ptr<State> m_state;
};

}  // namespace plat::ui
