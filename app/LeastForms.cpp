/*
 * Holds one process-wide list, made on first use; with 32 notes kept, the next call erases the
 * front before appending.
 */
#include "app/LeastForms.h"

namespace winrt::VeltraIM::implementation {

std::vector<std::u16string>& LeastFormCalls()
{
    static std::vector<std::u16string> calls;
    return calls;
}

void NoteLeastFormCall(std::u16string name)
{
    auto& calls = LeastFormCalls();
    if (calls.size() >= kMaxLeastFormCalls) calls.erase(calls.begin());
    calls.push_back(std::move(name));
}

}  // namespace winrt::VeltraIM::implementation
