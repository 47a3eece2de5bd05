#pragma once
// Device lists: the microphones, cameras and speakers the system reports,
// through Qt Multimedia's device query, in Qt's order. Qt Multimedia lives in
// a module loaded at the first query; one that cannot be loaded fails the query.
//
// Qt builds its device lists in objects of the thread that first asks, so the
// query always runs on the GUI thread (posted there; the caller's coroutine
// waits meanwhile). A query unanswered after 5 s (a hung sound server) fails
// as a cancelled one does.
#include <optional>
#include <string>
#include <vector>

#include "platform/async/IAsyncOperation.h"
#include "platform/async/TimeSpan.h"

namespace plat::media {

enum class DeviceClass { AudioCapture = 0, VideoCapture = 1, AudioRender = 2 };

class DeviceInformation {
public:
    DeviceInformation(std::u16string id, std::u16string name) : m_id(std::move(id)), m_name(std::move(name)) {}
    // The system's identifier of the device (what settings store).
    const std::u16string& Id() const noexcept { return m_id; }
    // Its description; may be empty.
    const std::u16string& Name() const noexcept { return m_name; }

    // Every device of the class. Throws PlatformError when the query fails or
    // goes unanswered for 5 s.
    static IAsyncOperation<std::vector<DeviceInformation>> FindAllAsync(DeviceClass deviceClass);

private:
    std::u16string m_id;
    std::u16string m_name;
};

// Stands in for the system's devices: tests and CI set it, and the client
// sets one with a few named devices when VELTRA_MEDIA_DEVICES=fake.
struct DeviceFake {
    std::vector<DeviceInformation> lists[3];  // by DeviceClass
    // The query of this class fails (those before it answer).
    std::optional<DeviceClass> failing;
    // Each answer comes this late (virtual time when installed); 5 s or more
    // is never answered in time.
    TimeSpan delay{0};
};
// Nothing restores the system's query.
void SetDeviceFakeForTesting(std::optional<DeviceFake> fake);

}  // namespace plat::media
