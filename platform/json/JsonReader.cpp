#include "platform/json/JsonReader.h"

#include "platform/json/JsonNode.h"

#include <locale.h>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace plat::json_detail {
namespace {

// A run of UTF-16 units that grows without zero-filling: keys and strings are
// decoded into one and then copied once into their node.
class UnitBuffer {
public:
    std::size_t Size() const noexcept { return m_size; }
    std::size_t Capacity() const noexcept { return m_capacity; }
    std::u16string_view View(std::size_t from) const noexcept { return {m_data.get() + from, m_size - from}; }
    void Truncate(std::size_t size) noexcept { m_size = size; }

    // Room for `n` more units; Commit says how many were written.
    char16_t* Room(std::size_t n)
    {
        if (m_capacity - m_size < n) Reserve(m_size + n);
        return m_data.get() + m_size;
    }
    void Commit(std::size_t n) noexcept { m_size += n; }
    void Put(char16_t unit) { *Room(1) = unit, ++m_size; }

private:
    void Reserve(std::size_t need)
    {
        const std::size_t capacity = std::max({need, m_capacity * 2, std::size_t{256}});
        auto fresh = std::make_unique_for_overwrite<char16_t[]>(capacity);
        if (m_size) std::memcpy(fresh.get(), m_data.get(), m_size * sizeof(char16_t));
        m_data = std::move(fresh);
        m_capacity = capacity;
    }

    std::unique_ptr<char16_t[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

struct Frame {
    bool isObject;
    std::size_t itemStart;  // first waiting member or item of this container
    std::size_t unitStart;  // first key unit of this object in the key buffer
    std::uint32_t keyOffset;  // the key whose value comes next
    std::uint32_t keyLength;
};

// The stacks a parse works on. Kept per thread between parses, so a small
// frame costs no allocation beyond its own nodes; released after a parse that
// made them large.
struct Workspace {
    std::vector<Frame> frames;
    std::vector<Entry> entries;  // members of the open objects
    std::vector<JsonValue> items;  // items of the open arrays
    UnitBuffer keyUnits;  // keys of the open objects, back to back
    UnitBuffer text;  // the string being read

    void Reset() noexcept
    {
        frames.clear();
        entries.clear();
        items.clear();
        keyUnits.Truncate(0);
        text.Truncate(0);
        constexpr std::size_t kKeep = 4096;
        if (entries.capacity() > kKeep || items.capacity() > kKeep || keyUnits.Capacity() > 16 * kKeep ||
            text.Capacity() > 16 * kKeep)
            *this = Workspace();
    }
};

int HexDigit(unsigned c) noexcept
{
    if (c - '0' < 10) return static_cast<int>(c - '0');
    c |= 0x20;
    if (c - 'a' < 6) return static_cast<int>(c - 'a' + 10);
    return -1;
}

// Sixteen bytes at a time in the compiler's portable vector types (SSE2 on
// x86-64): the text of a reply is mostly strings.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Units8 = std::uint16_t __attribute__((vector_size(16)));

template <class Vector>
Vector Load16(const void* p) noexcept
{
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The first lane of a comparison's result that is set, or the lane count.
template <class Mask>
int FirstLane(Mask mask) noexcept
{
    static_assert(std::endian::native == std::endian::little, "lanes are counted from the low end");
    constexpr int kLaneBits = 128 / (sizeof(Mask) / sizeof(mask[0]));
    std::uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    if (halves[0]) return std::countr_zero(halves[0]) / kLaneBits;
    if (halves[1]) return (64 + std::countr_zero(halves[1])) / kLaneBits;
    return 128 / kLaneBits;
}

// Where among the next sixteen bytes a plain ASCII run of a string ends: at a
// quote, a backslash, a control character or a byte of a multi-byte character.
int PlainBytes(const char* p) noexcept
{
    const auto b = Load16<Bytes16>(p);
    return FirstLane(((b & 0xE0) == 0) | ((b & 0x80) != 0) | (b == '"') | (b == '\\'));
}

// The same for eight UTF-16 units; here a surrogate ends the run.
int PlainUnits(const char16_t* p) noexcept
{
    const auto u = Load16<Units8>(p);
    return FirstLane(((u & 0xFFE0) == 0) | ((u & 0xF800) == 0xD800) | (u == '"') | (u == '\\'));
}

// Reads JSON text in UTF-8 (char) or UTF-16 (char16_t) straight into the
// model. It accepts exactly what RFC 8259 allows, plus a leading byte order
// mark; strings must be valid UTF-8 or UTF-16, and an escaped surrogate must
// be half of an escaped pair.
template <class Char>
class Parser {
public:
    Parser(const Char* begin, const Char* end, Workspace& work) noexcept
        : m_begin(begin), m_p(begin), m_end(end), m_work(work)
    {}

    bool Run()
    {
        if constexpr (sizeof(Char) == 1) {
            if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0) m_p += 3;
        } else {
            if (m_p != m_end && *m_p == 0xFEFF) ++m_p;
        }
        for (;;) {
            // A value is expected here.
            if (!SkipSpace()) return false;
            switch (*m_p) {
            case '{':
            case '[': {
                const bool isObject = *m_p == '{';
                if (!Enter(isObject) || !SkipSpace()) return false;
                if (*m_p == (isObject ? '}' : ']')) {
                    ++m_p;
                    Close(isObject);
                    break;
                }
                if (isObject && !ReadKey()) return false;
                continue;
            }
            case '"':
                ++m_p;
                if (!ReadStringValue()) return false;
                break;
            case 't':
                if (!Literal("true")) return false;
                Put(Access::Boolean(true));
                break;
            case 'f':
                if (!Literal("false")) return false;
                Put(Access::Boolean(false));
                break;
            case 'n':
                if (!Literal("null")) return false;
                Put(JsonValue());
                break;
            default:
                if (!ReadNumber()) return false;
                break;
            }
            // After a value: the next member or item, or the end of containers.
            for (;;) {
                SkipSpaceToEnd();
                if (m_work.frames.empty()) return m_p == m_end;
                if (m_p == m_end) return false;
                const Char c = *m_p++;
                const bool isObject = m_work.frames.back().isObject;
                if (c == ',') {
                    if (isObject && (!SkipSpace() || !ReadKey())) return false;
                    break;
                }
                if (c != (isObject ? '}' : ']')) return Fail(-1);
                Close(isObject);
            }
        }
    }

    JsonValue& Root() noexcept { return m_root; }
    bool TooDeep() const noexcept { return m_tooDeep; }
    std::size_t ErrorPosition() const noexcept { return static_cast<std::size_t>(m_p - m_begin); }

private:
    static bool IsSpace(Char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    // Skips white space; false (a failure) at the end of the text.
    bool SkipSpace() noexcept
    {
        SkipSpaceToEnd();
        return m_p != m_end;
    }
    void SkipSpaceToEnd() noexcept
    {
        while (m_p != m_end && IsSpace(*m_p)) ++m_p;
    }

    // Steps back over the offending unit so that the position names it.
    bool Fail(int back = 0) noexcept
    {
        m_p += back;
        return false;
    }

    bool Literal(const char* word) noexcept
    {
        const std::size_t n = std::strlen(word);
        if (static_cast<std::size_t>(m_end - m_p) < n) return false;
        for (std::size_t i = 0; i < n; ++i, ++m_p) {
            if (*m_p != static_cast<unsigned char>(word[i])) return false;
        }
        return true;
    }

    bool Enter(bool isObject)
    {
        if (m_work.frames.size() >= static_cast<std::size_t>(kMaxParseDepth)) {
            m_tooDeep = true;
            return false;
        }
        ++m_p;
        m_work.frames.push_back(
            Frame{isObject, isObject ? m_work.entries.size() : m_work.items.size(), m_work.keyUnits.Size(), 0, 0});
        return true;
    }

    void Put(JsonValue value)
    {
        if (m_work.frames.empty()) {
            m_root = std::move(value);
            return;
        }
        const Frame& frame = m_work.frames.back();
        if (frame.isObject) m_work.entries.push_back(Entry{frame.keyOffset, frame.keyLength, std::move(value)});
        else m_work.items.push_back(std::move(value));
    }

    void Close(bool isObject)
    {
        if (isObject) CloseObject();
        else CloseArray();
    }

    void CloseObject()
    {
        const Frame frame = m_work.frames.back();
        m_work.frames.pop_back();
        auto* node = new ObjectNode();
        JsonValue value = Access::Adopt(node);
        node->Adopt(m_work.entries.data() + frame.itemStart, m_work.entries.size() - frame.itemStart,
                    m_work.keyUnits.View(frame.unitStart));
        m_work.entries.erase(m_work.entries.begin() + static_cast<std::ptrdiff_t>(frame.itemStart),
                             m_work.entries.end());
        m_work.keyUnits.Truncate(frame.unitStart);
        Put(std::move(value));
    }

    void CloseArray()
    {
        const Frame frame = m_work.frames.back();
        m_work.frames.pop_back();
        auto* node = new ArrayNode();
        JsonValue value = Access::Adopt(node);
        const auto first = m_work.items.begin() + static_cast<std::ptrdiff_t>(frame.itemStart);
        node->items.assign(std::make_move_iterator(first), std::make_move_iterator(m_work.items.end()));
        m_work.items.erase(first, m_work.items.end());
        Put(std::move(value));
    }

    // At the quote of a member's key: reads the key and its colon.
    bool ReadKey()
    {
        if (*m_p != '"') return false;
        ++m_p;
        UnitBuffer& units = m_work.keyUnits;
        const std::size_t start = units.Size();
        if (!ReadString(units)) return false;
        Frame& frame = m_work.frames.back();
        if (units.Size() - frame.unitStart > UINT32_MAX) throw std::bad_alloc();
        frame.keyOffset = static_cast<std::uint32_t>(start - frame.unitStart);
        frame.keyLength = static_cast<std::uint32_t>(units.Size() - start);
        if (!SkipSpace() || *m_p != ':') return false;
        ++m_p;
        return true;
    }

    bool ReadStringValue()
    {
        // Most strings are plain ASCII: their node is filled straight from the text.
        const Char* run = m_p;
        SkipPlain();
        if (m_p != m_end && *m_p == '"') {
            const auto length = static_cast<std::size_t>(m_p - run);
            StringNode* node = NewStringNode(length);
            JsonValue value = Access::Adopt(node);
            Widen(run, length, node->Chars());
            ++m_p;
            Put(std::move(value));
            return true;
        }
        m_p = run;
        UnitBuffer& text = m_work.text;
        text.Truncate(0);
        if (!ReadString(text)) return false;
        Put(MakeString(text.View(0)));
        return true;
    }

    static void Widen(const Char* from, std::size_t n, char16_t* to) noexcept
    {
        if constexpr (sizeof(Char) == 1) {
            for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(from[i]);
        } else {
            std::memcpy(to, from, n * sizeof(char16_t));
        }
    }

    static bool IsPlain(Char c) noexcept
    {
        if constexpr (sizeof(Char) == 1)
            return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80 && c != '"' &&
                   c != '\\';
        else return c >= 0x20 && c != '"' && c != '\\' && (c < 0xD800 || c > 0xDFFF);
    }

    // Moves over units that stand for themselves in a string.
    void SkipPlain() noexcept
    {
        constexpr int kStep = 16 / sizeof(Char);
        while (m_end - m_p >= kStep) {
            int plain;
            if constexpr (sizeof(Char) == 1) plain = PlainBytes(m_p);
            else plain = PlainUnits(m_p);
            m_p += plain;
            if (plain < kStep) return;
        }
        while (m_p != m_end && IsPlain(*m_p)) ++m_p;
    }

    // After the opening quote: appends the string's units to `out` and moves
    // past the closing quote.
    bool ReadString(UnitBuffer& out)
    {
        for (;;) {
            const Char* run = m_p;
            SkipPlain();
            if (m_p != run) {
                const auto n = static_cast<std::size_t>(m_p - run);
                Widen(run, n, out.Room(n));
                out.Commit(n);
            }
            if (m_p == m_end) return false;
            const auto c = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(*m_p));
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c == '\\') {
                if (!ReadEscape(out)) return false;
            } else if (c < 0x20) {
                return false;
            } else if (!ReadCharacter(c, out)) {
                return false;
            }
        }
    }

    // Four hex digits after "\u", or -1.
    int ReadHex4() noexcept
    {
        if (m_end - m_p < 4) return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigit(static_cast<std::make_unsigned_t<Char>>(*m_p));
            if (digit < 0) return -1;
            value = value * 16 + digit;
            ++m_p;
        }
        return value;
    }

    bool ReadEscape(UnitBuffer& out)
    {
        if (m_end - m_p < 2) return false;
        const Char c = m_p[1];
        m_p += 2;
        switch (c) {
        case '"': out.Put(u'"'); return true;
        case '\\': out.Put(u'\\'); return true;
        case '/': out.Put(u'/'); return true;
        case 'b': out.Put(u'\b'); return true;
        case 'f': out.Put(u'\f'); return true;
        case 'n': out.Put(u'\n'); return true;
        case 'r': out.Put(u'\r'); return true;
        case 't': out.Put(u'\t'); return true;
        case 'u': break;
        default: return Fail(-1);
        }
        const int unit = ReadHex4();
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') return false;
            m_p += 2;
            const int low = ReadHex4();
            if (low < 0xDC00 || low > 0xDFFF) return false;
            char16_t* to = out.Room(2);
            to[0] = static_cast<char16_t>(unit);
            to[1] = static_cast<char16_t>(low);
            out.Commit(2);
            return true;
        }
        out.Put(static_cast<char16_t>(unit));
        return true;
    }

    // A character outside ASCII: a well-formed UTF-8 sequence, or a UTF-16
    // surrogate pair (other UTF-16 units are plain).
    bool ReadCharacter(std::uint32_t c, UnitBuffer& out)
    {
        if constexpr (sizeof(Char) == 2) {
            if (c > 0xDBFF || m_end - m_p < 2 || m_p[1] < 0xDC00 || m_p[1] > 0xDFFF) return false;
            char16_t* to = out.Room(2);
            to[0] = m_p[0];
            to[1] = m_p[1];
            out.Commit(2);
            m_p += 2;
            return true;
        } else {
            const auto* p = reinterpret_cast<const unsigned char*>(m_p);
            const auto left = m_end - m_p;
            auto trail = [&](int i, unsigned lo = 0x80, unsigned hi = 0xBF) {
                return i < left && p[i] >= lo && p[i] <= hi;
            };
            if (c < 0xC2 || c > 0xF4) return false;
            if (c < 0xE0) {
                if (!trail(1)) return false;
                out.Put(static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F)));
                m_p += 2;
                return true;
            }
            if (c < 0xF0) {
                if (!trail(1, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF) || !trail(2)) return false;
                out.Put(static_cast<char16_t>(((c & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3F)));
                m_p += 3;
                return true;
            }
            if (!trail(1, c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF) || !trail(2) || !trail(3)) return false;
            const std::uint32_t cp =
                ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            char16_t* to = out.Room(2);
            to[0] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            to[1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            out.Commit(2);
            m_p += 4;
            return true;
        }
    }

    static bool IsDigit(Char c) noexcept { return c >= '0' && c <= '9'; }

    bool ReadNumber()
    {
        const Char* start = m_p;
        const bool negative = *m_p == '-';
        if (negative && ++m_p == m_end) return false;
        std::uint64_t whole = 0;
        if (*m_p == '0') {
            ++m_p;
        } else if (IsDigit(*m_p)) {
            do whole = whole * 10 + static_cast<unsigned>(*m_p++ - '0');
            while (m_p != m_end && IsDigit(*m_p));
        } else {
            return false;
        }
        const auto intDigits = m_p - start - negative;
        bool integral = true;
        if (m_p != m_end && *m_p == '.') {
            integral = false;
            if (++m_p == m_end || !IsDigit(*m_p)) return false;
            while (m_p != m_end && IsDigit(*m_p)) ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            if (++m_p != m_end && (*m_p == '+' || *m_p == '-')) ++m_p;
            if (m_p == m_end || !IsDigit(*m_p)) return false;
            while (m_p != m_end && IsDigit(*m_p)) ++m_p;
        }
        if (integral && intDigits <= 19) {
            // Exact in 64 bits; the conversion rounds to nearest as reading the
            // text as a double would. "-0" is an integer zero, so +0.
            const double value = static_cast<double>(whole);
            Put(Access::Number(negative && whole != 0 ? -value : value));
            return true;
        }
        double value = 0;
        if (!ToDouble(start, m_p, value)) {
            m_p = start;
            return false;
        }
        Put(Access::Number(value));
        return true;
    }

    // Text already checked against the number grammar. Fails only when no
    // double holds it (it rounds to infinity).
    static bool ToDouble(const Char* first, const Char* last, double& value)
    {
        std::string copy;
        const char* text;
        if constexpr (sizeof(Char) == 1) {
            text = first;
        } else {
            copy.assign(first, last);
            text = copy.data();
        }
        const char* const end = text + (last - first);
        const std::from_chars_result result = std::from_chars(text, end, value);
        if (result.ec == std::errc() && result.ptr == end) return true;
        // Out of range: underflow reads as the nearest tiny value or zero, as
        // strtod gives it; overflow is refused.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
        if (copy.empty()) copy.assign(text, end);
        value = strtod_l(copy.c_str(), nullptr, c);
        return std::isfinite(value);
    }

    const Char* m_begin;
    const Char* m_p;
    const Char* m_end;
    Workspace& m_work;
    JsonValue m_root{nullptr};
    bool m_tooDeep = false;
};

template <class Char>
bool ParseWith(const Char* data, std::size_t size, JsonValue& out, std::u16string& error)
{
    thread_local Workspace work;
    Parser<Char> parser(data, data + size, work);
    bool ok;
    try {
        ok = parser.Run();
    } catch (...) {
        work.Reset();
        throw;
    }
    work.Reset();
    if (!ok) {
        if (parser.TooDeep()) {
            error = u"nested deeper than 512 levels";
        } else {
            const std::string where =
                (sizeof(Char) == 1 ? "at byte " : "at unit ") + std::to_string(parser.ErrorPosition());
            error.assign(where.begin(), where.end());
        }
        return false;
    }
    out = std::move(parser.Root());
    return true;
}

}  // namespace

bool ParseText(std::string_view utf8, JsonValue& out, std::u16string& error)
{
    return ParseWith(utf8.data(), utf8.size(), out, error);
}

bool ParseText(std::u16string_view text, JsonValue& out, std::u16string& error)
{
    return ParseWith(text.data(), text.size(), out, error);
}

}  // namespace plat::json_detail
