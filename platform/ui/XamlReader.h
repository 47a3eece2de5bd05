#pragma once
// Markup: builds element trees from XAML text. Attribute values are converted
// to their property types; {StaticResource}/{ThemeResource} are looked up in
// the enclosing resources, then the application's; x:Name entries are returned
// as a name map and event attributes as (element, event, handler) triples for
// the caller to connect. Any error throws XamlParseError naming the line.
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/DependencyObject.h"

namespace plat::ui {

class XamlParseError : public std::runtime_error {
public:
    XamlParseError(int line, const std::string& message);
    int Line() const { return m_line; }

private:
    int m_line;
};

struct MarkupEventBinding {
    std::shared_ptr<DependencyObject> Element;
    std::u16string Event;
    std::u16string Handler;
};

struct MarkupResult {
    std::shared_ptr<DependencyObject> Root;
    std::map<std::u16string, std::shared_ptr<DependencyObject>> Names;
    std::vector<MarkupEventBinding> Events;
    template <class T>
    std::shared_ptr<T> Find(const std::u16string& name) const
    {
        auto it = Names.find(name);
        return it == Names.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    }
};

// A property value as the markup gives it: text, or an object (a property
// element's content or a resource).
struct MarkupValue {
    std::u16string Text;
    Object Value;  // set for objects and resources
    int Line = 0;
};

class XamlReader {
public:
    // The root object of the markup.
    static std::shared_ptr<DependencyObject> Load(std::u16string_view markup);
    // Loads into target when given (the root element then describes target,
    // as App.xaml describes the application); otherwise creates the root.
    static MarkupResult LoadComponent(std::u16string_view markup, std::shared_ptr<DependencyObject> target = nullptr);
    // Reads a UTF-8 markup file; a missing file is an error like any other.
    static MarkupResult LoadComponentFromFile(const std::string& path,
                                              std::shared_ptr<DependencyObject> target = nullptr);
    // Reads a markup file now and parses it on a worker thread; the next
    // LoadComponentFromFile of the same path builds from that parse (and
    // throws its errors) instead of reading the file again. For a start that
    // has other work to do before it needs the markup.
    static void BeginLoadFromFile(const std::string& path);

    // Extension points for element classes defined above this layer (Window).
    using Factory = std::function<std::shared_ptr<DependencyObject>()>;
    // Returns false when the object is not of the property's class.
    using PropertySetter = std::function<bool(DependencyObject&, const MarkupValue&)>;
    using ContentAdder = std::function<bool(DependencyObject&, const std::shared_ptr<DependencyObject>&)>;
    static void RegisterType(const std::u16string& name, Factory factory);
    static void RegisterProperty(const std::u16string& name, PropertySetter setter);
    static void RegisterContent(ContentAdder adder);
};

}  // namespace plat::ui
