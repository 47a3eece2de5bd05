#pragma once
// One run in flight and at most one after it: what asks for a run while one
// is under way is folded into a single run that starts when it ends, so a
// burst of requests costs two runs, not one each, and the last request is
// still answered by a run that started after it.

namespace veltra {

class Coalescer {
public:
    // True when the caller starts a run now; otherwise one more run is owed
    // after the current one.
    bool TryStart()
    {
        if (m_running) {
            m_again = true;
            return false;
        }
        m_running = true;
        return true;
    }

    // The run under way ended: true when another was asked for meanwhile, and
    // the caller starts it now.
    bool Finish()
    {
        m_running = m_again;
        m_again = false;
        return m_running;
    }

    // Forgets the run under way (its sign-in session ended): the next request
    // starts at once.
    void Reset()
    {
        m_running = false;
        m_again = false;
    }

    bool Running() const { return m_running; }

private:
    bool m_running = false;
    bool m_again = false;
};

}  // namespace veltra
