#pragma once
// What the local stores in the application folder share: a store that is
// there but cannot be read is kept aside rather than written over, and the
// temporaries of writes cut short by a crash are swept at start.
#include <string_view>

namespace veltra {

// Before a save over a store whose last read found it damaged: moves the file
// aside as "<name>.bad" (replacing an older one) and clears `damaged`. Returns
// whether the save may go ahead: false only while the damaged file is still
// there, so that nothing writes over it.
bool KeepDamagedStoreAside(std::u16string_view path, bool& damaged) noexcept;

// Removes from the application folder the temporaries ("<name>.tmp-" and 8
// hex digits) that writes killed before their rename left behind. Best effort.
void RemoveStaleStoreTemporaries() noexcept;

}  // namespace veltra
