#include "platform/net/ImageLoader.h"

#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/async/DispatcherQueue.h"
#include "platform/async/FireAndForget.h"
#include "platform/core/Uri.h"
#include "platform/net/HttpClient.h"

namespace plat {

namespace {

struct Asker {
    DispatcherQueue queue;  // null: told on whatever thread the answer comes
    ImageLoader::Done done;
};

bool IsWebUrl(const std::u16string& url)
{
    try {
        const Uri uri(url);
        return (uri.SchemeName() == u"http" || uri.SchemeName() == u"https") && !uri.Host().empty();
    } catch (...) {
        return false;
    }
}

// Every asker gets the answer through its own thread's queue.
void Tell(std::vector<Asker> askers, bool ok, std::string bytes)
{
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    for (Asker& asker : askers) {
        auto call = [done = std::move(asker.done), ok, shared] { done(ok, *shared); };
        if (!asker.queue) call();
        else asker.queue.TryEnqueue(std::move(call));
    }
}

}  // namespace

struct ImageLoader::State : std::enable_shared_from_this<State> {
    mutable std::mutex mutex;  // the fields below
    std::unordered_map<std::u16string, std::vector<Asker>> askers;  // by URL, waiting or running
    std::deque<std::u16string> waiting;
    std::size_t inFlight = 0;

    void Ask(const std::u16string& url, Asker asker)
    {
        {
            std::lock_guard lock(mutex);
            auto [it, fresh] = askers.try_emplace(url);
            it->second.push_back(std::move(asker));
            if (!fresh) return;
            if (inFlight >= kMaxInFlight) {
                waiting.push_back(url);
                return;
            }
            ++inFlight;
        }
        Fetch(shared_from_this(), url);
    }

    // Started with its slot already counted; a download that cannot even be
    // sent ends here at once, like any other failure.
    static fire_and_forget Fetch(std::shared_ptr<State> self, std::u16string url)
    {
        bool ok = false;
        std::string bytes;
        try {
            HttpClient client;
            client.MaxReplyBytes(kMaxBytes);
            client.UseCookies(false);
            HttpRequestMessage request(u"GET", Uri(url));
            HttpResponseMessage response = co_await client.SendRequestAsync(std::move(request));
            ok = response.IsSuccessStatusCode();
            if (ok) bytes = response.ContentBytes();
        } catch (...) {
            ok = false;
        }
        self->Finish(url, ok, std::move(bytes));
    }

    void Finish(const std::u16string& url, bool ok, std::string bytes)
    {
        std::vector<Asker> told;
        std::vector<std::u16string> next;
        {
            std::lock_guard lock(mutex);
            --inFlight;
            // Askers after this point start a download of their own.
            auto node = askers.extract(url);
            if (node) told = std::move(node.mapped());
            while (inFlight < kMaxInFlight && !waiting.empty()) {
                next.push_back(std::move(waiting.front()));
                waiting.pop_front();
                ++inFlight;
            }
        }
        for (const std::u16string& u : next) Fetch(shared_from_this(), u);
        Tell(std::move(told), ok, std::move(bytes));
    }
};

ImageLoader::ImageLoader() : m_state(std::make_shared<State>())
{}

ImageLoader& ImageLoader::Shared()
{
    // Never destroyed: downloads still running at exit hold on to nothing that goes away.
    static ImageLoader* loader = new ImageLoader;
    return *loader;
}

void ImageLoader::Load(const std::u16string& url, Done done)
{
    Asker asker{DispatcherQueue::GetForCurrentThread(), std::move(done)};
    if (!IsWebUrl(url)) {
        std::vector<Asker> one;
        one.push_back(std::move(asker));
        Tell(std::move(one), false, {});
        return;
    }
    m_state->Ask(url, std::move(asker));
}

std::size_t ImageLoader::InFlight() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->inFlight;
}

std::size_t ImageLoader::Waiting() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->waiting.size();
}

}  // namespace plat
