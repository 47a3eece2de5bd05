#pragma once
// Where large replies are read. Reading them holds whichever thread does it
// for tens of milliseconds, so they are read on the pool; tests watch which
// thread reads them.
#include <functional>

namespace veltra {

enum class ParseSite {
    ServiceReply,  // the bytes of a service reply turned into JSON
    ConversationList,  // the service's conversation list read into records
};

// Tells the test's observer, if one is set, that this thread reads at that site.
void NoteParse(ParseSite site);

// Tests: called on the reading thread at every NoteParse; empty to stop.
void SetParseObserverForTesting(std::function<void(ParseSite)> observer);

}  // namespace veltra
