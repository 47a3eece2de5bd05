#pragma once
// Records, while it lives, which threads read the large replies: the test's
// own thread is the UI thread, which must never be one of them.
#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/ParseProbe.h"

namespace veltra::test {

class ParseThreads {
public:
    ParseThreads()
    {
        // Held by the observer too: a read still running on the pool when the
        // test ends writes into it safely.
        veltra::SetParseObserverForTesting([seen = m_seen](veltra::ParseSite site) {
            std::lock_guard<std::mutex> hold(seen->lock);
            seen->reads.push_back({site, std::this_thread::get_id()});
        });
    }
    ~ParseThreads() { veltra::SetParseObserverForTesting({}); }
    ParseThreads(const ParseThreads&) = delete;
    ParseThreads& operator=(const ParseThreads&) = delete;

    // Reads at that site, all of them or those on the calling thread.
    int Reads(veltra::ParseSite site) const { return Count(site, false); }
    int ReadsOnThisThread(veltra::ParseSite site) const { return Count(site, true); }
    // How many threads read at that site.
    std::size_t Threads(veltra::ParseSite site) const
    {
        std::lock_guard<std::mutex> hold(m_seen->lock);
        std::vector<std::thread::id> threads;
        for (const Read& r : m_seen->reads)
            if (r.site == site && std::find(threads.begin(), threads.end(), r.thread) == threads.end())
                threads.push_back(r.thread);
        return threads.size();
    }

private:
    struct Read {
        veltra::ParseSite site;
        std::thread::id thread;
    };
    struct Seen {
        std::mutex lock;
        std::vector<Read> reads;
    };
    int Count(veltra::ParseSite site, bool here) const
    {
        std::lock_guard<std::mutex> hold(m_seen->lock);
        int n = 0;
        for (const Read& r : m_seen->reads)
            if (r.site == site && (!here || r.thread == std::this_thread::get_id())) ++n;
        return n;
    }
    std::shared_ptr<Seen> m_seen = std::make_shared<Seen>();
};

}  // namespace veltra::test
