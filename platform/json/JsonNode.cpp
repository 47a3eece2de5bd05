/*
 * Holds the storage behind the JSON handles: the errors they throw, string and container nodes,
 * and the freeing of nested documents. An object keeps its entries in insertion order, with all
 * key text in one shared buffer that entries refer to by offset. Past a size threshold a hash
 * index of entry positions is added. Insert, Remove, Clear and Adopt must keep entries, keys,
 * index and deadKeyUnits in step, since Find relies on them.
 */
#include "platform/json/JsonNode.h"

#include "platform/core/PlatformError.h"

#include <cstring>
#include <iterator>
#include <limits>
#include <new>

namespace plat::json_detail {

// The platform's HRESULTs for these failures.
constexpr int kInvalidPointer = static_cast<int>(0x80004003u);
constexpr int kIllegalMethodCall = static_cast<int>(0x8000000Eu);
constexpr int kBounds = static_cast<int>(0x8000000Bu);
constexpr int kInvalidJsonString = static_cast<int>(0x83750007u);
constexpr int kJsonValueNotFound = static_cast<int>(0x83750009u);

void ThrowNullHandle()
{
    throw PlatformError(u"Invalid pointer: the JSON handle is null.", kInvalidPointer);
}

void ThrowWrongType()
{
    throw PlatformError(u"A method was called at an unexpected time: the JSON value has another type.",
                        kIllegalMethodCall);
}

void ThrowKeyNotFound()
{
    throw PlatformError(u"JSON value not found.", kJsonValueNotFound);
}

void ThrowOutOfBounds()
{
    throw PlatformError(u"The operation attempted to access data outside the valid range.", kBounds);
}

void ThrowInvalidJson(std::u16string_view detail)
{
    std::u16string message = u"Invalid JSON string.";
    if (!detail.empty()) {
        // Drops the full stop so the detail goes before it: "x" gives "Invalid JSON string (x)."
        message.pop_back();
        message.append(u" (").append(detail).append(u").");
    }
    throw PlatformError(std::move(message), kInvalidJsonString);
}

// ---- strings ---------------------------------------------------------------

StringNode* NewStringNode(std::size_t length)
{
    // The node stores its length in 32 bits; a longer one would be cut by the cast below.
    if (length > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    // One block holds the node and its characters, which the caller fills in afterwards.
    void* memory = ::operator new(sizeof(StringNode) + length * sizeof(char16_t));
    return new (memory) StringNode(static_cast<std::uint32_t>(length));
}

void FreeStringNode(StringNode* node) noexcept
{
    // The block is larger than a StringNode and came from plain operator new, so it is destroyed
    // and released in two steps rather than by a delete expression.
    node->~StringNode();
    ::operator delete(node);
}

JsonValue MakeString(std::u16string_view text)
{
    StringNode* node = NewStringNode(text.size());
    // An empty view may have a null data pointer, which memcpy must not be given.
    if (!text.empty()) std::memcpy(node->Chars(), text.data(), text.size() * sizeof(char16_t));
    return Access::Adopt(node);
}

// ---- freeing ---------------------------------------------------------------

namespace {

// Containers whose count fell to zero while another container was being freed
// on this thread; the outermost DestroyNode frees them in a loop. The first
// few wait in place, so that freeing a small document allocates nothing.
class PendingFree {
public:
    void Push(Node* node)
    {
        if (m_nearCount < std::size(m_near)) m_near[m_nearCount++] = node;
        else m_far.push_back(node);
    }
    Node* Pop() noexcept
    {
        // m_far fills only once m_near is full, so emptying it first keeps the order last in,
        // first out.
        if (!m_far.empty()) {
            Node* node = m_far.back();
            m_far.pop_back();
            return node;
        }
        return m_nearCount ? m_near[--m_nearCount] : nullptr;
    }

private:
    Node* m_near[16];
    std::size_t m_nearCount = 0;
    std::vector<Node*> m_far;
};

// Points to the list on the stack of the outermost DestroyNode, null when none is running on this
// thread.
thread_local PendingFree* t_pendingFree = nullptr;

// Whatever is not an object is deleted as an array, so strings must be dealt with before this.
void FreeContainer(Node* node) noexcept
{
    if (node->type == JsonValueType::Object) delete static_cast<ObjectNode*>(node);
    else delete static_cast<ArrayNode*>(node);
}

}  // namespace

// Freeing children by recursion could exhaust the stack on a deeply nested document. For [[[]]]
// the outer array is deleted, which only queues its child; the loop then deletes that child, which
// queues the innermost one.
void DestroyNode(Node* node) noexcept
{
    if (node->type == JsonValueType::String) {
        FreeStringNode(static_cast<StringNode*>(node));
        return;
    }
    if (t_pendingFree) {
        t_pendingFree->Push(node);
        return;
    }
    PendingFree pending;
    // Set before the first delete, whose destructors can come back here, and reset below before
    // the list goes out of scope.
    t_pendingFree = &pending;
    FreeContainer(node);
    while (Node* next = pending.Pop()) FreeContainer(next);
    t_pendingFree = nullptr;
}

// ---- objects ---------------------------------------------------------------

namespace {

// FNV-1a taken over whole UTF-16 units; the unsigned wrap-around is part of the hash.
std::uint32_t HashKey(std::u16string_view key) noexcept
{
    std::uint32_t h = 2166136261u;
    for (char16_t c : key) h = (h ^ c) * 16777619u;
    return h;
}

// Two empty keys match before units[0] is read or length - 1 can wrap.
bool SameKey(const char16_t* units, std::uint32_t length, std::u16string_view key) noexcept
{
    // Length and first unit settle most mismatches without a call.
    return length == key.size() &&
           (length == 0 ||
            (units[0] == key[0] && std::memcmp(units + 1, key.data() + 1, (length - 1) * sizeof(char16_t)) == 0));
}

}  // namespace

// Gives the entry's position or -1. Without an index it scans the entries in order; with one it
// probes slot after slot.
std::ptrdiff_t ObjectNode::Find(std::u16string_view key) const noexcept
{
    const char16_t* units = keys.data();
    if (index.empty()) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            if (SameKey(units + e.keyOffset, e.keyLength, key)) return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }
    // The index size is a power of two, so the mask wraps the probe: with 64 slots, slot 63 is
    // followed by 0.
    const std::size_t mask = index.size() - 1;
    for (std::size_t slot = HashKey(key) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t taken = index[slot];
        // Slots hold position + 1, leaving 0 for free. The probe ends because Insert keeps at
        // least half of the slots free.
        if (taken == 0) return -1;
        const Entry& e = entries[taken - 1];
        if (SameKey(units + e.keyOffset, e.keyLength, key)) return taken - 1;
    }
}

// The entry must already be in entries and not yet in the index; duplicates are not looked for.
void ObjectNode::IndexAdd(std::uint32_t position) noexcept
{
    const std::size_t mask = index.size() - 1;
    std::size_t slot = HashKey(KeyAt(position)) & mask;
    while (index[slot] != 0) slot = (slot + 1) & mask;
    index[slot] = position + 1;
}

void ObjectNode::RebuildIndex()
{
    index.clear();
    // Small objects are left without an index, which sends Find to the scan.
    if (entries.size() <= kIndexThreshold) return;
    // Doubles until at least half stays free: 100 entries need 200 slots and get 256.
    std::size_t capacity = 64;
    while (capacity < entries.size() * 2) capacity *= 2;
    index.assign(capacity, 0);
    for (std::uint32_t i = 0; i < entries.size(); ++i) IndexAdd(i);
}

// Copies only the keys still in use and rewrites each offset; earlier views into keys are void
// afterwards.
void ObjectNode::CompactKeys()
{
    std::u16string live;
    live.reserve(keys.size() - deadKeyUnits);
    for (Entry& e : entries) {
        const std::size_t offset = live.size();
        live.append(keys, e.keyOffset, e.keyLength);
        e.keyOffset = static_cast<std::uint32_t>(offset);
    }
    keys = std::move(live);
    deadKeyUnits = 0;
}

bool ObjectNode::Insert(std::u16string_view key, JsonValue value)
{
    const std::ptrdiff_t found = Find(key);
    if (found >= 0) {
        // A known key keeps its place in the order; only the value changes.
        entries[found].value = std::move(value);
        return true;
    }
    // Compacts once over half of the buffer is dead: 100 dead units of 180 do it, 60 never do.
    if (deadKeyUnits > 64 && deadKeyUnits * 2 > keys.size()) CompactKeys();
    // Offsets and positions are 32-bit, and the index must also be able to store position + 1.
    if (keys.size() + key.size() > std::numeric_limits<std::uint32_t>::max() ||
        entries.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    const auto offset = static_cast<std::uint32_t>(keys.size());
    keys.append(key);
    entries.push_back(Entry{offset, static_cast<std::uint32_t>(key.size()), std::move(value)});
    // With 256 slots, entry 129 forces a rebuild to 512. A rebuild takes in the new entry too, so
    // IndexAdd runs only without one.
    if (index.empty() ? entries.size() > kIndexThreshold : entries.size() * 2 > index.size()) RebuildIndex();
    else if (!index.empty()) IndexAdd(static_cast<std::uint32_t>(entries.size() - 1));
    return false;
}

bool ObjectNode::Remove(std::u16string_view key)
{
    const std::ptrdiff_t found = Find(key);
    if (found < 0) return false;
    // The key's text stays in the buffer and is only counted as dead; the length must be read
    // before the erase.
    deadKeyUnits += entries[found].keyLength;
    entries.erase(entries.begin() + found);
    // The erase moved later entries down, so the positions in the index no longer hold.
    if (!index.empty()) RebuildIndex();
    return true;
}

void ObjectNode::Clear() noexcept
{
    entries.clear();
    keys.clear();
    index.clear();
    deadKeyUnits = 0;
}

// Takes over a parsed object's members, whose offsets count from the start of keyUnits. The object
// must be empty, because the short path replaces keys outright. For the keys a, b, a the long path
// gives a with the third value, then b.
void ObjectNode::Adopt(Entry* first, std::size_t count, std::u16string_view keyUnits)
{
    // A reply's record has a few dozen distinct keys: check them pairwise and
    // take the members as they are. Larger objects, or duplicates, go through
    // Insert, which keeps the first position and the last value.
    bool plain = count <= kIndexThreshold;
    for (std::size_t i = 1; plain && i < count; ++i) {
        const std::u16string_view key(keyUnits.data() + first[i].keyOffset, first[i].keyLength);
        for (std::size_t j = 0; j < i; ++j) {
            if (SameKey(keyUnits.data() + first[j].keyOffset, first[j].keyLength, key)) {
                plain = false;
                break;
            }
        }
    }
    if (plain) {
        // Copying the buffer whole keeps the entries' offsets valid as they are.
        keys.assign(keyUnits);
        entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) entries.push_back(std::move(first[i]));
        return;
    }
    keys.reserve(keyUnits.size());
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        Insert(keyUnits.substr(first[i].keyOffset, first[i].keyLength), std::move(first[i].value));
}

}  // namespace plat::json_detail
