/*
 * Turns XAML markup into live UI objects in two phases. ParseDocument reads the text into a plain
 * Node tree, and a Builder then walks that tree, creating objects through registered factories and
 * filling them through registered property setters and content adders. The first phase touches
 * neither UI objects nor the registry, so a file can be parsed ahead on another thread while the
 * building stays with the thread that asks for the result. Types, properties and content adders
 * must be registered before markup that uses them is built. Element names and event handler names
 * are gathered in the MarkupResult, which leaves connecting the handlers to the caller.
 */
#include "platform/ui/XamlReader.h"

#include <QFile>
#include <QXmlStreamReader>

#include <future>
#include <mutex>

#include "platform/qt/QtText.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/ResourceDictionary.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/detail/XamlTypes.h"
#include "platform/ui/detail/XamlValues.h"

namespace plat::ui {

XamlParseError::XamlParseError(int line, const std::string& message)
    : std::runtime_error("markup line " + std::to_string(line) + ": " + message), m_line(line)
{}

namespace {

using qt::FromQString;
using qt::ToUtf8;
using namespace detail::xaml;

// Elements and attributes are matched against this URI and not against a prefix, so a document may
// bind it to a prefix other than x.
const QString kXamlNs = QStringLiteral("http://schemas.microsoft.com/winfx/2006/xaml");

// One element as parsed, with nothing resolved yet. It owns its whole subtree by value, which lets
// a finished tree be handed from a parsing thread to the builder.
struct Node {
    QString ns, name;
    int line = 0;
    std::vector<std::pair<QString, QString>> attributes;  // x: ones are named "x:..."
    std::vector<Node> children;
    QString text;
};

// Keeps the open elements on a stack and moves each into its parent when its end tag arrives. For
// a Button inside a Grid, the Button's end tag moves it into the Grid's children, and the Grid's
// end tag empties the stack and makes the Grid the root.
Node ParseDocument(const QString& markup)
{
    QXmlStreamReader xml(markup);
    std::vector<Node> stack;
    Node root;
    bool haveRoot = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            Node n;
            n.ns = xml.namespaceUri().toString();
            n.name = xml.name().toString();
            n.line = static_cast<int>(xml.lineNumber());
            // Iterated as a const list: a temporary one would detach and copy its attributes.
            const QXmlStreamAttributes attributes = xml.attributes();
            for (const auto& a : attributes) {
                QString key = a.name().toString();
                // The prefix is normalised to "x:" here, so the rest of the code can compare plain
                // strings such as "x:Key" whatever prefix the document chose.
                if (a.namespaceUri() == kXamlNs) key = QStringLiteral("x:") + key;
                else if (!a.namespaceUri().isEmpty()) continue;  // design-time and compatibility attributes
                n.attributes.emplace_back(key, a.value().toString());
            }
            stack.push_back(std::move(n));
        } else if (xml.isCharacters() && !stack.empty() && !xml.isWhitespace()) {
            // Child elements split the text of their parent into several pieces, which are joined
            // here; their position among the children is lost. Skipping whitespace-only pieces
            // keeps indentation from counting as content.
            stack.back().text += xml.text().toString();
        } else if (xml.isEndElement()) {
            // The node must leave the stack before it is attached, because its parent becomes the
            // new back only after the pop.
            Node n = std::move(stack.back());
            stack.pop_back();
            if (stack.empty()) {
                root = std::move(n);
                haveRoot = true;
            } else {
                stack.back().children.push_back(std::move(n));
            }
        }
    }
    // The loop also ends on a syntax error, so this check has to come before the tree is used. It
    // rejects the document even when a root was already completed, for example with stray markup
    // after it.
    if (xml.hasError()) throw XamlParseError(static_cast<int>(xml.lineNumber()), xml.errorString().toStdString());
    if (!haveRoot) throw XamlParseError(1, "no root element");
    return root;
}

// Builds one document. It writes names and events into the caller's MarkupResult while it
// recurses, so that result must outlive it.
class Builder {
public:
    explicit Builder(MarkupResult& result) : m_result(result) {}

    // Given a target, fills that object instead of creating one, and the element's name is then
    // not looked up. Nested objects come back here through BuildValue, so a child is complete
    // before it is attached to its parent.
    std::shared_ptr<DependencyObject> Build(const Node& n, std::shared_ptr<DependencyObject> target = nullptr)
    {
        // Primitive resources: <x:String>, <x:Double>, <Color>, ... are built by BuildValue.
        std::shared_ptr<DependencyObject> obj = target;
        if (!obj) {
            auto it = TheRegistry().types.find(FromQString(n.name));
            // Namespaces other than the x: one are not distinguished; the local name alone picks
            // the factory. The x: primitives are handled in BuildValue, so one that arrives here,
            // for example as the root, is an error.
            if (it == TheRegistry().types.end() || n.ns == kXamlNs)
                throw XamlParseError(n.line, "unknown element '" + n.name.toStdString() + "'");
            obj = it->second();
        }
        auto* fe = dynamic_cast<FrameworkElement*>(obj.get());
        // Resources first, so that the element's own attributes can use them.
        bool pushedScope = false;
        for (const Node& c : n.children) {
            if (!IsPropertyElement(c) || !c.name.endsWith(QLatin1String(".Resources"))) continue;
            auto dict = BuildDictionary(c);
            Apply(*obj, u"Resources", MarkupValue{{}, box_value(dict), c.line}, c.line);
            // The scope is the dictionary the owner exposes after Apply, not the one just built,
            // so lookups from child elements go through the owner's own property.
            if (auto* app = dynamic_cast<Application*>(obj.get())) m_scopes.push_back(&app->Resources());
            else if (fe) m_scopes.push_back(&fe->Resources());
            else m_scopes.push_back(dict.get());
            pushedScope = true;
        }
        // The children of a dictionary are keyed entries and not content, so it is filled
        // separately and skips the attribute and content steps below.
        if (auto* dict = dynamic_cast<ResourceDictionary*>(obj.get())) {
            m_scopes.push_back(dict);
            FillDictionary(*dict, n);
            m_scopes.pop_back();
            return obj;
        }
        for (const auto& [key, value] : n.attributes) SetAttribute(obj, n, key, value);
        for (const Node& c : n.children) {
            if (IsPropertyElement(c)) {
                if (!c.name.endsWith(QLatin1String(".Resources"))) SetPropertyElement(*obj, c);
                continue;
            }
            AddContent(*obj, c);
        }
        if (!n.text.trimmed().isEmpty()) SetTextContent(*obj, n);
        if (pushedScope) m_scopes.pop_back();
        return obj;
    }

private:
    static bool IsPropertyElement(const Node& n) { return n.name.contains(QLatin1Char('.')); }

    // Sorts an attribute into a name, an ignored x: directive, an event or a property, in that
    // order. A name listed in EventNames is therefore never tried as a property.
    void SetAttribute(const std::shared_ptr<DependencyObject>& obj, const Node& n, const QString& key,
                      const QString& value)
    {
        if (key == QLatin1String("x:Name") || key == QLatin1String("Name")) {
            const std::u16string name = FromQString(value);
            if (auto* fe = dynamic_cast<FrameworkElement*>(obj.get())) fe->Name(name);
            // A name used twice in one document keeps the object that was named last.
            m_result.Names[name] = obj;
            return;
        }
        if (key.startsWith(QLatin1String("x:"))) return;  // x:Class, x:Key (handled by the dictionary), x:Uid
        const std::u16string prop = FromQString(key);
        if (EventNames().count(prop)) {
            // Records the object, the event and the handler's name; nothing is subscribed here.
            m_result.Events.push_back({obj, prop, FromQString(value)});
            return;
        }
        Apply(*obj, prop, Resolve(FromQString(value), n.line), n.line);
    }

    // Several setters can share a property name. One that returns false declines the object and
    // the next is tried, while an exception stops the search and is reported with the markup line.
    void Apply(DependencyObject& obj, const std::u16string& prop, const MarkupValue& value, int line)
    {
        auto it = TheRegistry().properties.find(prop);
        if (it != TheRegistry().properties.end()) {
            for (auto& setter : it->second) {
                try {
                    if (setter(obj, value)) return;
                } catch (const BadValue&) {
                    throw XamlParseError(line, "bad value '" + ToUtf8(value.Text) + "' for " + ToUtf8(prop));
                } catch (const std::exception& e) {
                    throw XamlParseError(line, ToUtf8(prop) + ": " + e.what());
                }
            }
        }
        throw XamlParseError(line, "'" + ToUtf8(obj.TypeName()) + "' has no property '" + ToUtf8(prop) + "'");
    }

    // Turns attribute text into a value. "Red" passes through as text, "{}{0}" becomes the literal
    // "{0}", and "{StaticResource Accent }" gives the kind "StaticResource" and the key "Accent"
    // with the outer spaces trimmed.
    MarkupValue Resolve(const std::u16string& text, int line)
    {
        MarkupValue v{text, {}, line};
        if (text.empty() || text[0] != u'{') return v;
        if (text.rfind(u"{}", 0) == 0) {  // an escaped literal brace
            v.Text = text.substr(2);
            return v;
        }
        if (text.back() != u'}') throw XamlParseError(line, "unterminated markup extension '" + ToUtf8(text) + "'");
        std::u16string inner = text.substr(1, text.size() - 2);
        const auto space = inner.find(u' ');
        // Without a space the position is npos, so the substring is the whole inner text, as for
        // "{x:Null}", and the key stays empty.
        const std::u16string kind = inner.substr(0, space);
        std::u16string key = space == std::u16string::npos ? u"" : inner.substr(space + 1);
        while (!key.empty() && key.front() == u' ') key.erase(key.begin());
        while (!key.empty() && key.back() == u' ') key.pop_back();
        if (kind == u"x:Null") {
            v.Value = nullptr;
            return v;
        }
        if (kind != u"StaticResource" && kind != u"ThemeResource")
            throw XamlParseError(line, "unsupported markup extension '" + ToUtf8(text) + "'");
        // Searches from the innermost scope outwards, so a nearer resource hides one with the same
        // key further out; the application's resources come last. StaticResource and ThemeResource
        // share this lookup, which happens once, while the element is being built.
        for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it)
            if ((*it)->TryLookup(key, v.Value)) return Textual(v);
        if (Application::Current().Resources().TryLookup(key, v.Value)) return Textual(v);
        throw XamlParseError(line, "resource not found: '" + ToUtf8(key) + "'");
    }

    // Resources that are text or numbers also read as text, for enum and string properties.
    static MarkupValue Textual(MarkupValue v)
    {
        // With a string resource holding "Center", Text changes from the "{StaticResource ...}"
        // markup to "Center", so a setter that parses text sees what a literal attribute would
        // have given it.
        if (auto* s = std::any_cast<std::u16string>(&v.Value)) v.Text = *s;
        return v;
    }

    // Handles elements such as Button.Flyout. The owner part is dropped and not compared with the
    // object, except for ToolTipService, whose property is registered under its full dotted name.
    void SetPropertyElement(DependencyObject& obj, const Node& c)
    {
        const QString prop = c.name.mid(c.name.indexOf(QLatin1Char('.')) + 1);
        const QString owner = c.name.left(c.name.indexOf(QLatin1Char('.')));
        // Collections: each child is added.
        if (prop == QLatin1String("RowDefinitions") || prop == QLatin1String("ColumnDefinitions") ||
            prop == QLatin1String("GradientStops") || prop == QLatin1String("Inlines") ||
            prop == QLatin1String("Items") || prop == QLatin1String("Children")) {
            // The items are offered to the object itself and not to a collection, so the content
            // adders must tell from the types of owner and child where each one belongs.
            for (const Node& item : c.children) AddContent(obj, item);
            return;
        }
        if (c.children.size() != 1)
            throw XamlParseError(c.line, "property element " + c.name.toStdString() + " needs one value");
        const std::u16string name = FromQString(owner == QLatin1String("ToolTipService") ? c.name : prop);
        Apply(obj, name, MarkupValue{{}, BuildValue(c.children[0]), c.line}, c.line);
    }

    // Offers the built child to the adders in registry order until one accepts it. BadValue from
    // an adder ends the search with the general "cannot hold" error, while other exceptions keep
    // their own message.
    void AddContent(DependencyObject& obj, const Node& c)
    {
        const Object value = BuildValue(c);
        auto child = as<DependencyObject>(value);
        if (child) {
            for (auto& adder : TheRegistry().contents) {
                try {
                    if (adder(obj, child)) return;
                } catch (const BadValue&) {
                    break;
                } catch (const std::exception& e) {
                    throw XamlParseError(c.line, e.what());
                }
            }
        }
        throw XamlParseError(c.line, "'" + ToUtf8(obj.TypeName()) + "' cannot hold '" + c.name.toStdString() + "'");
    }

    // Runs after attributes and children, so text inside the element replaces a Text or Content
    // value set earlier by an attribute.
    void SetTextContent(DependencyObject& obj, const Node& n)
    {
        const std::u16string text = FromQString(n.text.trimmed());
        if (auto* t = dynamic_cast<TextBlock*>(&obj)) t->Text(text);
        else if (auto* r = dynamic_cast<plat::ui::Run*>(&obj)) r->Text(text);
        else if (auto* c = dynamic_cast<ContentControl*>(&obj)) c->Content(text);
        else throw XamlParseError(n.line, "'" + ToUtf8(obj.TypeName()) + "' cannot hold text");
    }

    // An element as a value: primitives (x:String, x:Double, x:Boolean, Color,
    // Thickness, CornerRadius) or an object.
    Object BuildValue(const Node& n)
    {
        const std::u16string text = FromQString(n.text.trimmed());
        try {
            if (n.ns == kXamlNs) {
                if (n.name == QLatin1String("String")) return Object(text);
                // Int32 and Double both go through Num, so both give a resource of the same C++
                // type.
                if (n.name == QLatin1String("Double") || n.name == QLatin1String("Int32"))
                    return Object(Num(Txt(text)));
                if (n.name == QLatin1String("Boolean")) return Object(BoolOf(Txt(text)));
                throw XamlParseError(n.line, "unknown element 'x:" + n.name.toStdString() + "'");
            }
            if (n.name == QLatin1String("Color")) return Object(ColorOf(Txt(text)));
            if (n.name == QLatin1String("Thickness")) return Object(Thick(Txt(text)));
            if (n.name == QLatin1String("CornerRadius")) return Object(Corner(Txt(text)));
        } catch (const BadValue&) {
            throw XamlParseError(n.line, "bad value '" + ToUtf8(text) + "' for " + n.name.toStdString());
        }
        // Stays outside the try block, so errors from nested elements keep the line of the element
        // that caused them.
        auto obj = Build(n);
        return box_value(obj);
    }

    // The static cast relies on the name ResourceDictionary being registered to a factory that
    // really makes one.
    std::shared_ptr<ResourceDictionary> BuildDictionary(const Node& c)
    {
        // <X.Resources> holds either one ResourceDictionary or keyed entries.
        if (c.children.size() == 1 && c.children[0].name == QLatin1String("ResourceDictionary"))
            return std::static_pointer_cast<ResourceDictionary>(Build(c.children[0]));
        auto dict = make<ResourceDictionary>();
        m_scopes.push_back(dict.get());
        FillEntries(*dict, c.children);
        m_scopes.pop_back();
        return dict;
    }

    // Merged and theme dictionaries are attached first, wherever they stand in the markup, and the
    // remaining entries are built afterwards. Attributes other than x: ones are rejected; x:Key on
    // a nested dictionary is read by whoever stores it.
    void FillDictionary(ResourceDictionary& dict, const Node& n)
    {
        for (const auto& [key, value] : n.attributes)
            if (!key.startsWith(QLatin1String("x:")))
                throw XamlParseError(n.line, "'ResourceDictionary' has no property '" + key.toStdString() + "'");
        std::vector<Node> entries;
        for (const Node& c : n.children) {
            if (c.name == QLatin1String("ResourceDictionary.MergedDictionaries")) {
                for (const Node& m : c.children) {
                    auto merged = std::dynamic_pointer_cast<ResourceDictionary>(Build(m));
                    if (!merged) throw XamlParseError(m.line, "merged dictionaries hold ResourceDictionary elements");
                    dict.MergedDictionaries().push_back(merged);
                }
            } else if (c.name == QLatin1String("ResourceDictionary.ThemeDictionaries")) {
                for (const Node& t : c.children) {
                    auto theme = std::dynamic_pointer_cast<ResourceDictionary>(Build(t));
                    if (!theme) throw XamlParseError(t.line, "theme dictionaries hold ResourceDictionary elements");
                    dict.ThemeDictionaries()[KeyOf(t)] = theme;
                }
            } else {
                entries.push_back(c);
            }
        }
        FillEntries(dict, entries);
    }

    void FillEntries(ResourceDictionary& dict, const std::vector<Node>& entries)
    {
        // Each entry is inserted before the next is built, so an entry can refer to those above it
        // but not to those below. A brush that uses {StaticResource Accent} needs Accent earlier
        // in the same dictionary or in an outer scope.
        for (const Node& e : entries) dict.InsertBoxed(KeyOf(e), BuildValue(e));
    }

    // Takes whichever of x:Key and x:Name comes first among the attributes; a plain Name does not
    // serve as a key.
    static std::u16string KeyOf(const Node& n)
    {
        for (const auto& [key, value] : n.attributes)
            if (key == QLatin1String("x:Key") || key == QLatin1String("x:Name")) return FromQString(value);
        throw XamlParseError(n.line, "resource '" + n.name.toStdString() + "' has no x:Key");
    }

    MarkupResult& m_result;
    // Non-owning, innermost last. An exception leaves entries on it, which does no harm because a
    // Builder serves a single load and is then discarded.
    std::vector<ResourceDictionary*> m_scopes;
};

}  // namespace

// Returns just the root; the collected names and event handlers are dropped, so markup that relies
// on them needs LoadComponent.
std::shared_ptr<DependencyObject> XamlReader::Load(std::u16string_view markup)
{
    return LoadComponent(markup).Root;
}

MarkupResult XamlReader::LoadComponent(std::u16string_view markup, std::shared_ptr<DependencyObject> target)
{
    MarkupResult result;
    const Node root = ParseDocument(qt::ToQString(markup));
    result.Root = Builder(result).Build(root, target);
    return result;
}

namespace {

QByteArray ReadFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) throw XamlParseError(0, "cannot read " + path);
    return file.readAll();
}

// Files whose parsing BeginLoadFromFile started, until they are loaded.
std::mutex g_pendingMutex;
// Guarded by g_pendingMutex and keyed by the exact path string, so the load must spell the path as
// BeginLoadFromFile did. Destroying a future from std::async waits for its task, so an entry that
// was never loaded is waited for when the map is destroyed.
std::map<std::string, std::future<Node>> g_pending;

}  // namespace

void XamlReader::BeginLoadFromFile(const std::string& path)
{
    // Read here, so that the document is the file as it was at this call; a
    // file that cannot be read is left for the load to report.
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return;
    QByteArray bytes = file.readAll();
    std::lock_guard lock(g_pendingMutex);
    // While a parse for this path is still unclaimed, a further call changes nothing and the first
    // snapshot of the file stays in use.
    if (g_pending.contains(path)) return;
    // The task owns its copy of the bytes and runs nothing but the parse. A syntax error is kept
    // in the future and thrown when the load calls get().
    g_pending.emplace(path, std::async(std::launch::async,
                                       [bytes = std::move(bytes)] { return ParseDocument(QString::fromUtf8(bytes)); }));
}

// Claims a parse started earlier, waiting for it if necessary, or else reads and parses the file
// now. A claimed parse is used up, so loading the same path again reads the file afresh.
MarkupResult XamlReader::LoadComponentFromFile(const std::string& path, std::shared_ptr<DependencyObject> target)
{
    std::future<Node> pending;
    {
        std::lock_guard lock(g_pendingMutex);
        if (auto it = g_pending.find(path); it != g_pending.end()) {
            // The future is moved out under the lock but waited for after its release, so a slow
            // parse does not block calls for other files.
            pending = std::move(it->second);
            g_pending.erase(it);
        }
    }
    const Node root = pending.valid() ? pending.get() : ParseDocument(QString::fromUtf8(ReadFile(path)));
    MarkupResult result;
    result.Root = Builder(result).Build(root, std::move(target));
    return result;
}

// Registering a name again replaces its factory.
void XamlReader::RegisterType(const std::u16string& name, Factory factory)
{
    TheRegistry().types[name] = std::move(factory);
}
// The newest setter goes to the front, so it is asked before the existing ones for that name and
// can override them; returning false passes the object on to them.
void XamlReader::RegisterProperty(const std::u16string& name, PropertySetter setter)
{
    auto& list = TheRegistry().properties[name];
    list.insert(list.begin(), std::move(setter));
}
// As with properties, the newest adder is asked first. This list is shared by all element types,
// so an adder must return false for pairs it does not handle.
void XamlReader::RegisterContent(ContentAdder adder)
{
    auto& list = TheRegistry().contents;
    list.insert(list.begin(), std::move(adder));
}

}  // namespace plat::ui
