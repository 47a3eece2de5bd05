#pragma once
// The signed-in user's own profile as the account page and the profile card
// read it from the user object kept with the sign-in state.
#include <string>

#include "platform/json/JsonObject.h"

namespace winrt::VeltraIM::implementation {

struct OwnProfile {
    std::u16string name;  // never empty: the stored name, else the window's, else "我"
    std::u16string avatar;  // the user object's, resolved; empty when it has none
    std::u16string accountNo;
    std::u16string userName;
    std::u16string phone;
    std::u16string gender;  // "男", "女" or empty
    std::u16string region;
    std::u16string signature;
};

// myName stands in for a user object without a name.
OwnProfile ReadOwnProfile(const plat::JsonObject& user, const std::u16string& myName);

// "male", "M", "男" give "男"; "female", "F", "女" give "女"; anything else
// (case counts) gives the empty text.
std::u16string GenderText(const std::u16string& raw);

}  // namespace winrt::VeltraIM::implementation
