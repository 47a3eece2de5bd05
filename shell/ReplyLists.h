#pragma once
// The objects of a list reply, in order; other elements are skipped.
#include <vector>

#include "common/JsonHelpers.h"
#include "platform/json/JsonArray.h"

namespace winrt::VeltraIM::implementation {

inline std::vector<plat::JsonObject> ListObjects(const plat::JsonObject& reply)
{
    std::vector<plat::JsonObject> objects;
    const plat::JsonArray list = veltra::ExtractListArray(reply);
    for (std::uint32_t i = 0; i < list.Size(); ++i) {
        const plat::JsonValue v = list.GetAt(i);
        if (v && v.ValueType() == plat::JsonValueType::Object) objects.push_back(v.GetObject());
    }
    return objects;
}

}  // namespace winrt::VeltraIM::implementation
