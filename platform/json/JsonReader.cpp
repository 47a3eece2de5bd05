#include "platform/json/JsonReader.h"

#include "platform/json/JsonNode.h"
#include "platform/json/Utf.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace plat::json_detail {
namespace {

// Builds the model straight from the events of nlohmann's SAX parser, which
// checks the grammar and the UTF-8 of every string (so the strings handed to
// us are valid UTF-8). Members and items of the open containers wait on one
// stack each, and each container is made in one go when it closes.
class ModelBuilder {
public:
    using Json = nlohmann::json;

    bool null() { return Put(JsonValue()); }
    bool boolean(bool value) { return Put(Access::Boolean(value)); }
    bool number_integer(Json::number_integer_t value) { return Put(Access::Number(static_cast<double>(value))); }
    bool number_unsigned(Json::number_unsigned_t value) { return Put(Access::Number(static_cast<double>(value))); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return Put(Access::Number(value)); }
    bool binary(Json::binary_t&) { return false; }

    bool string(Json::string_t& utf8)
    {
        StringNode* node = NewStringNode(Utf16LengthOfValidUtf8(utf8));
        JsonValue value = Access::Adopt(node);
        DecodeValidUtf8(utf8, node->Chars());
        return Put(std::move(value));
    }

    bool start_object(std::size_t)
    {
        if (!Enter())
            return false;
        m_frames.push_back(Frame{true, m_entries.size(), m_keyUnits.size(), 0, 0});
        return true;
    }

    bool key(Json::string_t& utf8)
    {
        Frame& frame = m_frames.back();
        const std::size_t start = m_keyUnits.size();
        m_keyUnits.resize(start + Utf16LengthOfValidUtf8(utf8));
        DecodeValidUtf8(utf8, m_keyUnits.data() + start);
        frame.keyOffset = static_cast<std::uint32_t>(start - frame.unitStart);
        frame.keyLength = static_cast<std::uint32_t>(m_keyUnits.size() - start);
        return true;
    }

    bool end_object()
    {
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        auto* node = new ObjectNode();
        JsonValue value = Access::Adopt(node);
        const std::u16string_view units = std::u16string_view(m_keyUnits).substr(frame.unitStart);
        node->Adopt(m_entries.data() + frame.itemStart, m_entries.size() - frame.itemStart, units);
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(frame.itemStart), m_entries.end());
        m_keyUnits.resize(frame.unitStart);
        return Put(std::move(value));
    }

    bool start_array(std::size_t)
    {
        if (!Enter())
            return false;
        m_frames.push_back(Frame{false, m_items.size(), 0, 0, 0});
        return true;
    }

    bool end_array()
    {
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        auto* node = new ArrayNode();
        JsonValue value = Access::Adopt(node);
        const auto first = m_items.begin() + static_cast<std::ptrdiff_t>(frame.itemStart);
        node->items.assign(std::make_move_iterator(first), std::make_move_iterator(m_items.end()));
        m_items.erase(first, m_items.end());
        return Put(std::move(value));
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&)
    {
        m_errorPosition = position;
        return false;
    }

    JsonValue& Root() { return m_root; }
    bool TooDeep() const { return m_tooDeep; }
    std::size_t ErrorPosition() const { return m_errorPosition; }

private:
    struct Frame {
        bool isObject;
        std::size_t itemStart;  // first waiting member or item of this container
        std::size_t unitStart;  // first key unit of this object in m_keyUnits
        std::uint32_t keyOffset;  // the key whose value comes next
        std::uint32_t keyLength;
    };

    bool Enter()
    {
        if (m_frames.size() >= static_cast<std::size_t>(kMaxParseDepth)) {
            m_tooDeep = true;
            return false;
        }
        return true;
    }

    bool Put(JsonValue value)
    {
        if (m_frames.empty()) {
            m_root = std::move(value);
            return true;
        }
        const Frame& frame = m_frames.back();
        if (frame.isObject)
            m_entries.push_back(Entry{frame.keyOffset, frame.keyLength, std::move(value)});
        else
            m_items.push_back(std::move(value));
        return true;
    }

    std::vector<Frame> m_frames;
    std::vector<Entry> m_entries;
    std::u16string m_keyUnits;
    std::vector<JsonValue> m_items;
    JsonValue m_root{nullptr};
    bool m_tooDeep = false;
    std::size_t m_errorPosition = 0;
};

}  // namespace

bool ParseText(std::string_view utf8, JsonValue& out, std::u16string& error)
{
    // nlohmann takes a NUL byte for the end of the text and would accept
    // "{}\0garbage"; JSON has no place for a raw NUL anywhere.
    if (utf8.find('\0') != std::string_view::npos) {
        error = u"a NUL byte in the text";
        return false;
    }
    ModelBuilder builder;
    const bool ok = nlohmann::json::sax_parse(utf8.data(), utf8.data() + utf8.size(), &builder,
                                              nlohmann::json::input_format_t::json, true, false);
    if (!ok) {
        if (builder.TooDeep()) {
            error = u"nested deeper than 512 levels";
        } else {
            const std::string where = "at byte " + std::to_string(builder.ErrorPosition());
            error.assign(where.begin(), where.end());
        }
        return false;
    }
    out = std::move(builder.Root());
    return true;
}

bool ParseText(std::u16string_view text, JsonValue& out, std::u16string& error)
{
    return ParseText(std::string_view(EncodeUtf8Strict(text)), out, error);
}

}  // namespace plat::json_detail
