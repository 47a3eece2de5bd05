#include "platform/net/ImageLoader.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/async/DispatcherQueue.h"
#include "platform/async/FireAndForget.h"
#include "platform/async/ThreadPoolTimer.h"
#include "platform/core/Clock.h"
#include "platform/core/Uri.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkThread.h"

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

ImageLoader::Bytes NoBytes()
{
    static const ImageLoader::Bytes none = std::make_shared<const std::string>();
    return none;
}

// Every asker gets the answer through its own thread's queue, the body shared.
void Tell(std::vector<Asker> askers, bool ok, const ImageLoader::Bytes& bytes)
{
    for (Asker& asker : askers) {
        auto call = [done = std::move(asker.done), ok, bytes] { done(ok, bytes); };
        if (!asker.queue) call();
        else asker.queue.TryEnqueue(std::move(call));
    }
}

// A body, and the share of the picture budget it holds until it goes.
struct HeldBody {
    std::shared_ptr<const std::string> body;
    PictureBudget::Lease lease;
};

}  // namespace

struct ImageLoader::State : std::enable_shared_from_this<State> {
    struct Download {
        std::uint64_t id = 0;
        std::int64_t startedNs = 0;
        std::shared_ptr<detail::HttpCall> call;  // once sent
        bool ending = false;                     // ended to give its turn up
        bool aside = false;  // slow: runs on without a turn
        // The last time it had received kProgressBytes more, and how many it had then.
        std::int64_t progressNs = 0;
        std::uint64_t progressBytes = 0;
    };

    // Shares of the budget are given back outside `mutex`: the budget tells
    // GiveTurnsOut, which takes it.
    PictureBudget& budget;
    std::uint64_t listening = 0;

    mutable std::mutex mutex;  // the fields below
    std::unordered_map<std::u16string, std::vector<Asker>> askers;  // by URL, waiting or running
    std::unordered_map<std::u16string, Download> running;
    std::size_t aside = 0;  // of running
    std::deque<std::u16string> waiting;
    std::uint64_t lastId = 0;
    ThreadPoolTimer watch;  // runs while URLs wait for a turn

    // A download's share until its length is known; shared with the call,
    // which makes it smaller then.
    using SharedLease = std::shared_ptr<PictureBudget::Lease>;
    struct Start {
        std::u16string url;
        std::uint64_t id = 0;
        SharedLease lease;
    };

    explicit State(PictureBudget& b) : budget(b) {}

    std::size_t TurnsHeldLocked() const { return running.size() - aside; }

    ~State()
    {
        budget.StopTelling(listening);
        if (watch) watch.Cancel();
    }

    void Listen()
    {
        std::weak_ptr<State> weak = weak_from_this();
        listening = budget.OnGiven([weak] {
            if (auto self = weak.lock()) self->GiveTurnsOut();
        });
    }

    void Ask(const std::u16string& url, Asker asker)
    {
        std::vector<Start> next;
        {
            std::lock_guard lock(mutex);
            auto [it, fresh] = askers.try_emplace(url);
            it->second.push_back(std::move(asker));
            if (!fresh) return;
            waiting.push_back(url);
            next = StartWaitingLocked();
            if (!waiting.empty()) WatchLocked();
        }
        for (Start& start : next) Fetch(shared_from_this(), std::move(start));
    }

    void Hurry(const std::u16string& url)
    {
        std::lock_guard lock(mutex);
        auto it = std::find(waiting.begin(), waiting.end(), url);
        if (it == waiting.end() || it == waiting.begin()) return;
        std::u16string hurried = std::move(*it);
        waiting.erase(it);
        waiting.push_front(std::move(hurried));
    }

    // Bytes were given back: the URLs waiting whose share fits now start.
    void GiveTurnsOut()
    {
        std::vector<Start> next;
        {
            std::lock_guard lock(mutex);
            if (waiting.empty()) return;
            next = StartWaitingLocked();
        }
        for (Start& start : next) Fetch(shared_from_this(), std::move(start));
    }

    Start StartLocked(std::u16string url, PictureBudget::Lease lease)
    {
        Download& download = running[url];
        download.id = ++lastId;
        download.startedNs = download.progressNs = SteadyNowNs();
        return Start{std::move(url), download.id, std::make_shared<PictureBudget::Lease>(std::move(lease))};
    }

    // Started with its turn already counted; a download that cannot even be
    // sent ends here at once, like any other failure.
    static fire_and_forget Fetch(std::shared_ptr<State> self, Start start)
    {
        const std::u16string url = std::move(start.url);
        bool ok = false;
        ImageLoader::Bytes bytes = NoBytes();
        try {
            detail::HttpCallOptions options;
            options.maxReplyBytes = kMaxBytes;
            options.useCookies = false;
            options.deadline = kDeadline;
            options.pictures = true;
            options.lengthKnown = [lease = start.lease](std::uint64_t declared) { lease->ShrinkTo(declared); };
            auto call = detail::StartHttpCall(HttpRequestMessage(u"GET", Uri(url)), nullptr, options);
            self->Sent(url, start.id, call);
            detail::HttpCallAwaiter awaiter{std::move(call)};
            HttpResponseMessage response = co_await awaiter;
            ok = response.IsSuccessStatusCode();
            if (ok) {
                std::shared_ptr<const std::string> body = response.ContentBuffer();
                start.lease->ShrinkTo(body->capacity());
                auto held = std::make_shared<HeldBody>(HeldBody{std::move(body), std::move(*start.lease)});
                bytes = ImageLoader::Bytes(held, held->body.get());
            }
        } catch (...) {
            ok = false;
        }
        // The share leaves the lease the call holds: the call may go under `mutex`.
        PictureBudget::Lease failed = std::move(*start.lease);
        failed.Release();
        self->Finish(url, ok, std::move(bytes));
    }

    void Sent(const std::u16string& url, std::uint64_t id, const std::shared_ptr<detail::HttpCall>& call)
    {
        std::lock_guard lock(mutex);
        if (auto it = running.find(url); it != running.end() && it->second.id == id) it->second.call = call;
    }

    void Finish(const std::u16string& url, bool ok, ImageLoader::Bytes bytes)
    {
        std::vector<Asker> told;
        std::vector<Start> next;
        {
            std::lock_guard lock(mutex);
            if (auto it = running.find(url); it != running.end()) {
                if (it->second.aside) --aside;
                running.erase(it);
            }
            // Askers after this point start a download of their own.
            auto node = askers.extract(url);
            if (node) told = std::move(node.mapped());
            next = StartWaitingLocked();
        }
        for (Start& start : next) Fetch(shared_from_this(), std::move(start));
        Tell(std::move(told), ok, bytes);
    }

    // The URLs that take the turns free now, in their order, each while its
    // share of the budget fits: their downloads counted.
    std::vector<Start> StartWaitingLocked()
    {
        std::vector<Start> next;
        while (TurnsHeldLocked() < kMaxInFlight && !waiting.empty()) {
            std::optional<PictureBudget::Lease> lease = budget.TryTake(kMaxBytes);
            if (!lease) break;
            std::u16string u = std::move(waiting.front());
            waiting.pop_front();
            next.push_back(StartLocked(std::move(u), std::move(*lease)));
        }
        if (waiting.empty() && watch) std::exchange(watch, nullptr).Cancel();
        return next;
    }

    // While URLs wait, the turns are looked at several times a second: a
    // picture asked behind slow ones starts within about kStillFor.
    void WatchLocked()
    {
        if (watch) return;
        std::weak_ptr<State> weak = weak_from_this();
        watch = ThreadPoolTimer::CreatePeriodicTimer(
            [weak](const ThreadPoolTimer&) {
                if (auto self = weak.lock()) self->GiveSlowTurnsUp();
            },
            kStillFor / 4);
    }

    // Slow downloads never hold the turns while others wait: one that has
    // received less than kProgressBytes in the last kStillFor runs on aside,
    // without a turn, until it ends or its deadline comes; the first URLs
    // waiting take the turns. When kMaxAside run aside already and every turn
    // is held by a slow one, the slow one that started first is ended (and
    // fails) instead.
    void GiveSlowTurnsUp()
    {
        std::shared_ptr<detail::HttpCall> slowest;
        std::vector<Start> next;
        {
            std::lock_guard lock(mutex);
            if (waiting.empty()) return;
            const std::int64_t now = SteadyNowNs();
            const std::int64_t stillFor = std::chrono::duration_cast<std::chrono::nanoseconds>(kStillFor).count();
            std::vector<Download*> slow;
            for (auto& [url, download] : running) {
                // Aside already, giving its turn up already, or not sent yet.
                if (download.aside || download.ending || !download.call) continue;
                const std::uint64_t received = detail::HttpCallReceived(*download.call);
                if (received >= download.progressBytes + kProgressBytes) {
                    download.progressBytes = received;
                    download.progressNs = now;
                } else if (now - download.progressNs >= stillFor) {
                    slow.push_back(&download);
                }
            }
            // The first started first; ids break ties in the order asked.
            std::sort(slow.begin(), slow.end(), [](const Download* a, const Download* b) {
                return std::pair(a->startedNs, a->id) < std::pair(b->startedNs, b->id);
            });
            for (Download* download : slow) {
                if (aside >= kMaxAside) break;
                download->aside = true;
                ++aside;
            }
            std::erase_if(slow, [](const Download* d) { return d->aside; });
            next = StartWaitingLocked();
            // Each turn held by a slow one (none being given up or about to be sent).
            if (next.empty() && !slow.empty() && slow.size() == TurnsHeldLocked()) {
                slow.front()->ending = true;
                slowest = slow.front()->call;
            }
        }
        for (Start& start : next) Fetch(shared_from_this(), std::move(start));
        if (slowest) detail::HttpCallEnd(*slowest);
    }
};

ImageLoader::ImageLoader(PictureBudget& budget) : m_state(std::make_shared<State>(budget))
{
    m_state->Listen();
}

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
        Tell(std::move(one), false, NoBytes());
        return;
    }
    m_state->Ask(url, std::move(asker));
}

void ImageLoader::Hurry(const std::u16string& url)
{
    m_state->Hurry(url);
}

std::size_t ImageLoader::InFlight() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->running.size();
}

std::size_t ImageLoader::Aside() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->aside;
}

std::size_t ImageLoader::Waiting() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->waiting.size();
}

}  // namespace plat
