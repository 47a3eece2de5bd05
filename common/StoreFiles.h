#pragma once
// What the local stores in the application folder share: a store that is
// there but cannot be read is kept aside rather than written over, and the
// temporaries of writes cut short by a crash are swept at start.
#include <string_view>

namespace veltra {

// How many damaged copies of one store are kept aside at most.
constexpr int kDamagedStoreCopies = 10;

// Before a save over a store whose last read found it damaged: moves the file
// aside under the first free name of "<name>.bad", "<name>.bad.2" up to
// "<name>.bad.10" and clears `damaged`. When all are taken the newest copy
// replaces "<name>.bad.10", so the earliest ones stay and the folder stays
// bounded. Returns whether the save may go ahead: false only while the
// damaged file is still there, so that nothing writes over it.
bool KeepDamagedStoreAside(std::u16string_view path, bool& damaged) noexcept;

// Removes from the application folder the temporaries ("<name>.tmp-" and 8
// hex digits) that writes killed before their rename left behind. Best effort.
void RemoveStaleStoreTemporaries() noexcept;

}  // namespace veltra
