#include "app/LeastForms.h"

namespace winrt::VeltraIM::implementation {

std::vector<std::u16string>& LeastFormCalls()
{
    static std::vector<std::u16string> calls;
    return calls;
}

}  // namespace winrt::VeltraIM::implementation
