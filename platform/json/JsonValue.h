#pragma once
// The JSON object model of the platform: JsonValue, JsonObject and JsonArray
// are cheap handles with reference semantics, as on Windows. Copying a handle
// shares the value; a change made through one handle is seen through all.
// Including any one of the three headers makes all three usable.
//
// Threads: handles may be copied and dropped on any thread (the counts are
// atomic), and a tree may be read from several threads at once, but it must
// not be changed while another thread reads it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace plat {

enum class JsonValueType : std::uint8_t { Null, Boolean, Number, String, Array, Object };

class JsonObject;
class JsonArray;

namespace json_detail {

// Header of every heap node (strings, objects, arrays). Null, Boolean and
// Number values live inside the handle itself and need no node.
struct Node {
    std::atomic<std::uint32_t> refs{1};
    JsonValueType type;
    explicit Node(JsonValueType t) noexcept : type(t) {}
};

// Frees a node whose count reached zero. Nested containers are freed from a
// work list, not by recursion, so a deep tree cannot overflow the stack.
void DestroyNode(Node* node) noexcept;

inline void AddRef(Node* node) noexcept
{
    node->refs.fetch_add(1, std::memory_order_relaxed);
}

inline void Release(Node* node) noexcept
{
    if (node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) DestroyNode(node);
}

// An owning, counted pointer to a node: the whole state of a container handle.
class NodeRef {
public:
    NodeRef() noexcept = default;
    explicit NodeRef(Node* adopted) noexcept : m_node(adopted) {}
    NodeRef(const NodeRef& other) noexcept : m_node(other.m_node)
    {
        if (m_node) AddRef(m_node);
    }
    NodeRef(NodeRef&& other) noexcept : m_node(std::exchange(other.m_node, nullptr)) {}
    NodeRef& operator=(NodeRef other) noexcept
    {
        std::swap(m_node, other.m_node);
        return *this;
    }
    ~NodeRef()
    {
        if (m_node) Release(m_node);
    }
    Node* Get() const noexcept { return m_node; }

private:
    Node* m_node = nullptr;
};

struct Access;

}  // namespace json_detail

// A JSON value of any type. `JsonValue v;` is the JSON null value;
// `JsonValue v{nullptr};` is a null handle (false in a test), which every
// operation but the test rejects with PlatformError. Getters of the wrong type
// throw PlatformError, as on the platform.
class JsonValue {
public:
    JsonValue() noexcept : m_kind(Kind::Null) {}
    JsonValue(std::nullptr_t) noexcept : m_kind(Kind::Empty) {}
    // An object or array handle converts to a value sharing the same node.
    JsonValue(const JsonObject& object) noexcept;
    JsonValue(const JsonArray& array) noexcept;

    JsonValue(const JsonValue& other) noexcept : m_payload(other.m_payload), m_kind(other.m_kind)
    {
        if (HasNode()) json_detail::AddRef(m_payload.node);
    }
    JsonValue(JsonValue&& other) noexcept : m_payload(other.m_payload), m_kind(other.m_kind)
    {
        other.m_kind = Kind::Empty;
    }
    JsonValue& operator=(const JsonValue& other) noexcept
    {
        JsonValue copy(other);
        Swap(copy);
        return *this;
    }
    JsonValue& operator=(JsonValue&& other) noexcept
    {
        JsonValue moved(std::move(other));
        Swap(moved);
        return *this;
    }
    ~JsonValue()
    {
        if (HasNode()) json_detail::Release(m_payload.node);
    }

    static JsonValue CreateNullValue() noexcept { return JsonValue(); }
    static JsonValue CreateBooleanValue(bool value) noexcept;
    static JsonValue CreateNumberValue(double value) noexcept;
    static JsonValue CreateStringValue(std::u16string_view value);

    // Any JSON value at the top level. Throws PlatformError on bad input.
    static JsonValue Parse(std::string_view utf8);
    static JsonValue Parse(std::u16string_view text);
    // False (and `out` untouched) on bad input; never throws.
    static bool TryParse(std::string_view utf8, JsonValue& out) noexcept;
    static bool TryParse(std::u16string_view text, JsonValue& out) noexcept;

    explicit operator bool() const noexcept { return m_kind != Kind::Empty; }

    JsonValueType ValueType() const;
    bool GetBoolean() const;
    double GetNumber() const;
    std::u16string GetString() const;
    JsonObject GetObject() const;
    JsonArray GetArray() const;

    // Compact JSON text (see JsonWriter.h for numbers and escapes).
    std::u16string Stringify() const;
    std::string StringifyUtf8() const;

private:
    friend struct json_detail::Access;
    // Empty is the null handle; the rest mirror JsonValueType.
    enum class Kind : std::uint8_t { Empty, Null, Boolean, Number, String, Array, Object };

    bool HasNode() const noexcept { return m_kind >= Kind::String; }
    void Swap(JsonValue& other) noexcept
    {
        std::swap(m_payload, other.m_payload);
        std::swap(m_kind, other.m_kind);
    }

    union Payload {
        json_detail::Node* node;
        double number;
        bool boolean;
    };
    Payload m_payload{nullptr};
    Kind m_kind;
};

}  // namespace plat

#include "platform/json/JsonArray.h"
#include "platform/json/JsonObject.h"
