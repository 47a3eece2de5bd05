// The player over Qt Multimedia, in the module the client loads on first use
// (MediaPlayer.cpp): a QMediaPlayer with a QAudioOutput on the default device.
//
// The players live on a thread of their own. The FFmpeg backend opens a
// source inside setSource (it connects and reads the header there), so on
// the GUI thread a slow server froze the window for as long as it took, and
// one that never answered froze it for good. Calls are posted to that thread
// in order; the state the caller reads is kept here and follows the player's
// signals.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <memory>
#include <unordered_set>

#include "platform/async/HandOver.h"
#include "platform/media/QtPlayer.h"

namespace {

// What the caller reads: set at once by its own calls, then by the player
// once no call of the caller is waiting to run.
struct State {
    std::atomic<int> pending{0};
    std::atomic<int> playback{0};
    std::atomic<std::int64_t> positionMs{0};
    std::atomic<int> error{0};
};

struct Player {
    std::shared_ptr<State> state = std::make_shared<State>();
    QObject* home = nullptr;  // on the player thread; owns the QMediaPlayer and its output
};

std::atomic<QThread*> g_thread{nullptr};

// Started with the first player; stopped by End.
QThread& PlayerThread()
{
    static QThread* thread = [] {
        auto* t = new QThread;
        t->setObjectName(QStringLiteral("veltra-player"));
        t->start();
        g_thread = t;
        return t;
    }();
    return *thread;
}

// The players' homes alive on the player thread; touched there alone.
std::unordered_set<QObject*>& Homes()
{
    static auto* homes = new std::unordered_set<QObject*>;
    return *homes;
}

// Qt Multimedia's exit handler tears down what a player thread uses, and
// waits for locks that thread may hold (making an output takes one): the
// players end and the thread stops while the program still runs. Deleting a
// player stops its playback and the backend's own threads with it. A source
// that never opens, or a first player still being built, may keep the thread
// busy past the end's bound: the end then leaves the libraries as they are.
void Stop()
{
    QThread* thread = g_thread.load();
    if (!thread) return;
    auto* context = new QObject;
    context->moveToThread(thread);
    QMetaObject::invokeMethod(
        context,
        plat::detail::HandedOver([context, thread] {
            for (QObject* home : std::unordered_set<QObject*>(Homes())) delete home;
            delete context;
            thread->quit();
        }),
        Qt::QueuedConnection);
}

bool Stopped(std::int64_t waitMs)
{
    QThread* thread = g_thread.load();
    return !thread || thread->wait(QDeadlineTimer(std::max<std::int64_t>(waitMs, 0)));
}

int StateCode(QMediaPlayer::PlaybackState s)
{
    switch (s) {
    case QMediaPlayer::PlayingState: return 1;
    case QMediaPlayer::PausedState: return 2;
    default: return 0;
    }
}

Player* Of(void* p)
{
    return static_cast<Player*>(p);
}

// Runs `f` with the QMediaPlayer on the player thread, after the calls before it.
template <class F>
void Post(Player* p, F f)
{
    ++p->state->pending;
    QMetaObject::invokeMethod(
        p->home,
        plat::detail::HandedOver([home = p->home, state = p->state, f = std::move(f)] {
            auto* player = home->findChild<QMediaPlayer*>();
            f(*player);
            if (--state->pending == 0) state->playback = StateCode(player->playbackState());
        }),
        Qt::QueuedConnection);
}

void* Create()
{
    // The backend and its device list are set up on the GUI thread, where the
    // device queries live; only the players move.
    (void)QMediaDevices::defaultAudioOutput();
    auto* p = new Player;
    p->home = new QObject;
    p->home->moveToThread(&PlayerThread());
    QMetaObject::invokeMethod(
        p->home,
        plat::detail::HandedOver([home = p->home, state = p->state] {
            Homes().insert(home);
            QObject::connect(home, &QObject::destroyed, [home] { Homes().erase(home); });
            auto* output = new QAudioOutput(home);
            auto* player = new QMediaPlayer(home);
            player->setAudioOutput(output);
            QObject::connect(player, &QMediaPlayer::playbackStateChanged, home, [state](QMediaPlayer::PlaybackState s) {
                if (state->pending == 0) state->playback = StateCode(s);
            });
            QObject::connect(player, &QMediaPlayer::positionChanged, home,
                             [state](qint64 ms) { state->positionMs = ms; });
            // A source that fails leaves the player stopped without a state change.
            QObject::connect(player, &QMediaPlayer::errorChanged, home, [state, player] {
                state->error = static_cast<int>(player->error());
                if (state->pending == 0) state->playback = StateCode(player->playbackState());
            });
        }),
        Qt::QueuedConnection);
    return p;
}

const VeltraPlayerFns kFns{
    &Create,
    [](void* p) {
        // Deleted on its thread once the calls before it have run.
        Of(p)->home->deleteLater();
        delete Of(p);
    },
    [](void* p, const char16_t* uri, std::size_t length) {
        const QString text = QString::fromUtf16(uri, static_cast<qsizetype>(length));
        State& s = *Of(p)->state;
        s.playback = 0;
        s.positionMs = 0;
        s.error = 0;
        Post(Of(p), [text](QMediaPlayer& player) {
            if (text.isEmpty()) {
                player.stop();
                player.setSource(QUrl());
                return;
            }
            player.setSource(QUrl(text, QUrl::TolerantMode));
        });
    },
    [](void* p) {
        Of(p)->state->playback = 1;
        Post(Of(p), [](QMediaPlayer& player) { player.play(); });
    },
    [](void* p) {
        int playing = 1;
        Of(p)->state->playback.compare_exchange_strong(playing, 2);
        Post(Of(p), [](QMediaPlayer& player) { player.pause(); });
    },
    [](void* p) { return Of(p)->state->playback.load(); },
    [](void* p) { return Of(p)->state->positionMs.load(); },
    [](void* p) { return Of(p)->state->error.load(); },
    [] { return !QMediaDevices::audioOutputs().isEmpty(); },
    &Stop,
    &Stopped,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VeltraPlayerFns* VeltraPlayerFunctions()
{
    return &kFns;
}
