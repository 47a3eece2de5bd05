/*
 * Turns a JSON value into compact text, as UTF-16 or UTF-8, through one Writer template. Write
 * drives a loop over a stack of open containers: WriteValue prints scalars at once, but for an
 * object or array it prints the opening mark and pushes a frame, and the loop then supplies
 * members, commas and the closing mark. Strings are measured by EscapedLength and then filled in
 * by WriteString, so the two must agree on the size of every character. FormatNumber lays out
 * numbers as JavaScript does.
 */
#include "platform/json/JsonWriter.h"

#include "platform/core/Utf8.h"
#include "platform/json/JsonNode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace plat::json_detail {

std::size_t FormatNumber(double value, char* buffer) noexcept
{
    // Must come before the digit loop below, which looks for an 'e' that the text of an infinity
    // or NaN lacks. Negative zero passes this test and leaves through the integer branch as "0".
    if (!std::isfinite(value)) {
        std::memcpy(buffer, "null", 4);
        return 4;
    }
    // Ids and times: integers that a double holds exactly, the common case.
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return std::to_chars(buffer, buffer + 32, static_cast<std::int64_t>(value)).ptr - buffer;

    // The shortest round-trip digits, then JavaScript's layout of them.
    char scientific[32];
    const char* end =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
    const char* p = scientific;
    char* out = buffer;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    // Shortest round-trip output has at most 17 significant digits, so 20 places are enough.
    char digits[20];
    int count = 0;
    // Splits the text into bare digits and an exponent: 0.00125 arrives as "1.25e-03" and gives
    // the digits 125, count 3, exponent -3 and point -2.
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits[count++] = *p;
    }
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    const int point = exponent + 1;  // digits before the decimal point

    // A whole number, padded with zeros: 1e20 has one digit and point 21, so 20 zeros follow the
    // 1.
    if (count <= point && point <= 21) {
        out = std::copy(digits, digits + count, out);
        out = std::fill_n(out, point - count, '0');
    } else if (0 < point && point <= 21) {
        // The point falls among the digits: 12.5 has digits 125 and point 2, giving "12", ".",
        // "5".
        out = std::copy(digits, digits + point, out);
        *out++ = '.';
        out = std::copy(digits + point, digits + count, out);
    } else if (-6 < point && point <= 0) {
        *out++ = '0';
        *out++ = '.';
        // For 0.00125, point -2 puts two zeros between "0." and 125.
        out = std::fill_n(out, -point, '0');
        out = std::copy(digits, digits + count, out);
    } else {
        *out++ = digits[0];
        // A single digit takes no decimal point: "1e-7", but "1.5e-7".
        if (count > 1) {
            *out++ = '.';
            out = std::copy(digits + 1, digits + count, out);
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        // Printed again from the integer because scientific format pads the exponent to two
        // digits: "1e-07" must become "1e-7".
        out = std::to_chars(out, buffer + 32, exponent < 0 ? -exponent : exponent).ptr;
    }
    return out - buffer;
}

namespace {

// Escape of each ASCII unit: 0 = as it is, 'u' = \u00XX, else the letter after '\'.
constexpr std::array<char, 128> kEscapes = [] {
    std::array<char, 128> table{};
    // The loop has to run first, since the five control characters with short escapes overwrite
    // their 'u' below.
    for (int c = 0; c < 0x20; ++c) table[c] = 'u';
    table['\b'] = 'b';
    table['\f'] = 'f';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

constexpr char kHex[] = "0123456789abcdef";

// Writes into a std::string (UTF-8) or a std::u16string. Each string is sized
// first and then filled, so long texts cost one growth of the output.
template <class Out>
class Writer {
public:
    using Unit = typename Out::value_type;
    static constexpr bool kUtf8 = sizeof(Unit) == 1;

    explicit Writer(Out& out) : m_out(out) {}

    // Each turn of the loop writes one member of the innermost open container or closes it. A
    // scalar root pushes no frame, so the loop does not run.
    void Write(const JsonValue& root)
    {
        if (Access::IsEmpty(root)) ThrowNullHandle();
        WriteValue(root);
        while (!m_stack.empty()) {
            Frame& frame = m_stack.back();
            // The index moves on before the member is written: WriteValue may push a frame and
            // reallocate the stack, after which `frame` must not be used.
            const std::uint32_t i = frame.next++;
            if (frame.node->type == JsonValueType::Object) {
                const auto* object = static_cast<const ObjectNode*>(frame.node);
                if (i == object->entries.size()) {
                    m_stack.pop_back();
                    Put('}');
                    continue;
                }
                if (i > 0) Put(',');
                WriteString(object->KeyAt(i));
                Put(':');
                WriteValue(object->entries[i].value);
            } else {
                const auto* array = static_cast<const ArrayNode*>(frame.node);
                if (i == array->items.size()) {
                    m_stack.pop_back();
                    Put(']');
                    continue;
                }
                if (i > 0) Put(',');
                WriteValue(array->items[i]);
            }
        }
    }

private:
    struct Frame {
        // Not counted: the caller's root handle keeps the tree alive during the walk.
        const Node* node;
        std::uint32_t next;
    };
    static constexpr std::size_t kRoomAfter = 4096;

    void Put(char c) { m_out.push_back(static_cast<Unit>(c)); }
    void PutAscii(const char* text, std::size_t n)
    {
        const std::size_t at = m_out.size();
        m_out.resize(at + n);
        std::copy(text, text + n, m_out.data() + at);
    }

    // Leaves a container open after its first mark; the loop in Write adds the contents and the
    // closing mark.
    void WriteValue(const JsonValue& value)
    {
        switch (Access::Type(value)) {
        case JsonValueType::Null: PutAscii("null", 4); break;
        case JsonValueType::Boolean: Access::BooleanOf(value) ? PutAscii("true", 4) : PutAscii("false", 5); break;
        case JsonValueType::Number: {
            char buffer[32];
            PutAscii(buffer, FormatNumber(Access::NumberOf(value), buffer));
            break;
        }
        case JsonValueType::String: WriteString(Access::StringOf(value).View()); break;
        case JsonValueType::Object:
            Put('{');
            m_stack.push_back(Frame{Access::ObjectOf(value), 0});
            break;
        case JsonValueType::Array:
            Put('[');
            m_stack.push_back(Frame{Access::ArrayOf(value), 0});
            break;
        }
    }

    // Length without the quotes. The letter a, a newline and U+0001 take 1 + 2 + 6 = 9 units.
    static std::size_t EscapedLength(std::u16string_view text)
    {
        std::size_t length = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c < 0x80) {
                const char e = kEscapes[c];
                length += e == 0 ? 1 : e == 'u' ? 6 : 2;
            } else if (!kUtf8) {
                length += 1;
            } else {
                const Utf16CodePoint cp = ReadUtf16CodePoint(text, i);
                length += Utf8Length(cp.value);
                // The loop's own ++i accounts for one unit, so a surrogate pair skips just one
                // more.
                i += cp.units - 1;
            }
        }
        return length;
    }

    // Fills exactly the space it measured; a change to an escape here needs the same change in
    // EscapedLength.
    void WriteString(std::u16string_view text)
    {
        const std::size_t at = m_out.size();
        const std::size_t end = at + 2 + EscapedLength(text);
        // Room for the rest of the text too: the marks and short members that
        // follow a long string would otherwise move it all to a larger block.
        if (end > m_out.capacity()) m_out.reserve(std::max(end + kRoomAfter, 2 * m_out.capacity()));
        m_out.resize(end);
        // Taken after the resize, which may have moved the buffer.
        Unit* out = m_out.data() + at;
        *out++ = '"';
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c < 0x80) {
                const char e = kEscapes[c];
                if (e == 0) {
                    *out++ = static_cast<Unit>(c);
                } else {
                    *out++ = '\\';
                    *out++ = static_cast<Unit>(e);
                    if (e == 'u') {
                        *out++ = '0';
                        *out++ = '0';
                        *out++ = static_cast<Unit>(kHex[c >> 4]);
                        *out++ = static_cast<Unit>(kHex[c & 0xF]);
                    }
                }
            } else if constexpr (!kUtf8) {
                *out++ = c;
            } else {
                const Utf16CodePoint cp = ReadUtf16CodePoint(text, i);
                out = WriteUtf8(cp.value, out);
                i += cp.units - 1;
            }
        }
        *out = '"';
    }

    Out& m_out;
    std::vector<Frame> m_stack;
};

}  // namespace

std::u16string Stringify(const JsonValue& value)
{
    std::u16string out;
    Writer<std::u16string>(out).Write(value);
    return out;
}

std::string StringifyUtf8(const JsonValue& value)
{
    std::string out;
    Writer<std::string>(out).Write(value);
    return out;
}

}  // namespace plat::json_detail
