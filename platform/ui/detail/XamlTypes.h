#pragma once
// Private to platform/ui: the markup's type table, the element classes markup
// can name (name -> factory), their properties (name -> setters, tried in
// turn until one takes the object) and their content adders.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/XamlReader.h"

namespace plat::ui::detail::xaml {

struct Registry {
    std::map<std::u16string, XamlReader::Factory> types;
    std::map<std::u16string, std::vector<XamlReader::PropertySetter>> properties;
    std::vector<XamlReader::ContentAdder> contents;
};

// This layer's classes, built at first use; XamlReader::Register* adds to it.
Registry& TheRegistry();
// The attribute names that are events, handed back to the caller to connect.
const std::set<std::u16string>& EventNames();

}  // namespace plat::ui::detail::xaml
