#pragma once
// Internal to platform/media: the face of the module's player over Qt
// Multimedia. Every function is called on the GUI thread and returns at once:
// the players work on a thread of their own.
#include <cstddef>
#include <cstdint>

extern "C" {
struct VeltraPlayerFns {
    void* (*create)();
    void (*destroy)(void* player);
    // An empty source stops and unloads.
    void (*setSource)(void* player, const char16_t* uri, std::size_t length);
    void (*play)(void* player);
    void (*pause)(void* player);
    // 0 stopped, 1 playing, 2 paused.
    int (*state)(void* player);
    std::int64_t (*positionMs)(void* player);
    // Qt's error code, 0 for none.
    int (*error)(void* player);
    // Whether the system reports any audio output.
    bool (*hasAudioOutput)();
    // As the program ends, before the GUI application goes: asks the thread
    // to delete the players and stop, then waits for it at most `waitMs`
    // (true once it has stopped).
    void (*stop)();
    bool (*stopped)(std::int64_t waitMs);
};
using VeltraPlayerFnsGetter = const VeltraPlayerFns* (*)();
}
