// The object model against the library beneath it, on a conversation-list
// reply of about 1 MB: parse, write back, and read the fields a list view reads.
#include "platform/json/JsonObject.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace plat;

namespace {

// Times the JSON model and nlohmann::json side by side on one generated reply. Reply() builds the
// text once from Conversation() and hands the same string to the parse, write and field-reading
// benchmarks, which fetch it before their timed loops so that its building is not measured.
// Bytes() turns the parse and write runs into throughput, counted in the reply's UTF-8 size, so
// their rates can be compared. The lookup benchmark at the end stands apart and builds its own
// objects.
const char* const kNames[] = {"张伟", "李娜的工作群", "产品讨论组（官方）", "Bo", "王芳", "技术支持"};
const char* const kTexts[] = {
    "明天上午十点开会，请大家准时参加，记得带上上周的报告。",
    "ok, see you tomorrow 👍",
    "[图片]",
    "这个问题我已经反馈给开发同事了，预计下周修复，有进展会第一时间通知你。",
};

// One conversation as the list endpoint sends it: about twenty fields of
// mixed types, a nested last message, Chinese text.
std::string Conversation(int i)
{
    const std::string n = std::to_string(i);
    // The divisors 6 and 4 are the lengths of kNames and kTexts and must change with them. The
    // strings go into the JSON unescaped, so an entry must hold no quote, backslash or control
    // character.
    const std::string name = kNames[i % 6];
    const std::string text = kTexts[i % 4];
    // The remainders vary the fields from one conversation to the next. For i = 33 the type is
    // "group" (33 % 3 is 0), targetId is the string "100033", unreadCount is 33 % 17 = 16, isTop
    // is true (33 % 11 is 0), isOfficial is false, remark is empty and score is 33.25.
    return R"({"id":)" + n + R"(,"conversationId":"c_)" + n + R"(","type":")" + (i % 3 ? "private" : "group") +
           R"(","name":")" + name + R"(","avatar":"https://cdn.example.com/avatar/)" + n + R"(.png","targetId":")" +
           std::to_string(100000 + i) + R"(","unreadCount":)" + std::to_string(i % 17) + R"(,"isTop":)" +
           (i % 11 ? "false" : "true") + R"(,"isMuted":false,"isOfficial":)" + (i % 29 ? "false" : "true") +
           R"(,"memberCount":)" + std::to_string(i % 200) + R"(,"updatedAt":)" +
           std::to_string(1700000000000LL + i * 1000LL) + R"(,"createdAt":)" + std::to_string(1690000000000LL + i) +
           R"(,"remark":")" + (i % 5 ? "" : "同事") + R"(","draft":"","score":)" + std::to_string(i % 100) +
           R"(.25,"tags":["工作","重要"],"extra":null,"lastMessage":{"id":)" + std::to_string(900000 + i) +
           R"(,"senderId":)" + std::to_string(100000 + i % 50) + R"(,"senderName":")" + name + R"(","content":")" +
           text + R"(","type":"text","status":"read","createdAt":)" + std::to_string(1700000000000LL + i * 1000LL) +
           R"(,"recalled":false}})";
}

const std::string& Reply()
{
    // A function-local static: the first call builds the text, and later calls return a reference
    // to the same string, valid for the rest of the run.
    static const std::string reply = [] {
        std::string list;
        int count = 0;
        // The size is tested before each append, so the list ends with the conversation that takes
        // it to 1,000,000 bytes or past it. The count then goes into "total" and matches the
        // length of the list.
        while (list.size() < 1'000'000) {
            if (count) list += ',';
            list += Conversation(count++);
        }
        return R"({"success":true,"message":"","data":{"total":)" + std::to_string(count) + R"(,"list":[)" + list +
               "]}}";
    }();
    return reply;
}

void Bytes(benchmark::State& state, std::size_t bytes)
{
    // Takes the bytes of one iteration and reports the total over all of them, so it is called
    // after the loop, when the iteration count is final.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ParseModel(benchmark::State& state)
{
    const std::string& text = Reply();
    for (auto _ : state) benchmark::DoNotOptimize(JsonObject::Parse(text));
    Bytes(state, text.size());
}
BENCHMARK(BM_ParseModel)->Unit(benchmark::kMillisecond);

void BM_ParseModelUtf16(benchmark::State& state)
{
    // The input is the same reply written back as UTF-16, prepared outside the loop. The rate
    // below still counts the UTF-8 size, which keeps it comparable with BM_ParseModel.
    const std::u16string text = JsonObject::Parse(Reply()).Stringify();
    for (auto _ : state) benchmark::DoNotOptimize(JsonObject::Parse(text));
    Bytes(state, Reply().size());
}
BENCHMARK(BM_ParseModelUtf16)->Unit(benchmark::kMillisecond);

void BM_ParseLibraryDom(benchmark::State& state)
{
    const std::string& text = Reply();
    // The parsed tree is a temporary, so each iteration also pays for destroying it.
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    Bytes(state, text.size());
}
BENCHMARK(BM_ParseLibraryDom)->Unit(benchmark::kMillisecond);

// The floor: the library's parser with nothing built.
struct IgnoreAll : nlohmann::json_sax<nlohmann::json> {
    // The callbacks return true because false tells the parser to stop, which would time only part
    // of the text. Numbers and strings are still decoded, since the parser passes them in as
    // values.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Returning false makes sax_parse report failure on malformed text.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

void BM_ParseLibraryNoBuild(benchmark::State& state)
{
    const std::string& text = Reply();
    IgnoreAll ignore;
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::sax_parse(text, &ignore));
    Bytes(state, text.size());
}
BENCHMARK(BM_ParseLibraryNoBuild)->Unit(benchmark::kMillisecond);

void BM_StringifyModelUtf8(benchmark::State& state)
{
    const JsonObject reply = JsonObject::Parse(Reply());
    for (auto _ : state) benchmark::DoNotOptimize(reply.StringifyUtf8());
    Bytes(state, Reply().size());
}
BENCHMARK(BM_StringifyModelUtf8)->Unit(benchmark::kMillisecond);

void BM_StringifyModelUtf16(benchmark::State& state)
{
    const JsonObject reply = JsonObject::Parse(Reply());
    for (auto _ : state) benchmark::DoNotOptimize(reply.Stringify());
    Bytes(state, Reply().size());
}
BENCHMARK(BM_StringifyModelUtf16)->Unit(benchmark::kMillisecond);

void BM_DumpLibrary(benchmark::State& state)
{
    const nlohmann::json reply = nlohmann::json::parse(Reply());
    // Called without arguments, dump() writes compact text and leaves the Chinese characters as
    // UTF-8 instead of escaping them, so the output is close to the input in size.
    for (auto _ : state) benchmark::DoNotOptimize(reply.dump());
    Bytes(state, Reply().size());
}
BENCHMARK(BM_DumpLibrary)->Unit(benchmark::kMillisecond);

// What the list view does with a parsed reply: about ten fields of each
// conversation, by name, including the nested last message.
void BM_ReadFieldsModel(benchmark::State& state)
{
    const JsonObject reply = JsonObject::Parse(Reply());
    for (auto _ : state) {
        double sum = 0;
        std::size_t chars = 0;
        // The two outer lookups are inside the timed loop, but happen once per pass over the list.
        const JsonArray list = reply.GetNamedObject(u"data").GetNamedArray(u"list");
        for (const JsonValue& item : list) {
            const JsonObject conv = item.GetObject();
            sum += conv.GetNamedNumber(u"id") + conv.GetNamedNumber(u"unreadCount") + conv.GetNamedNumber(u"updatedAt");
            chars += conv.GetNamedString(u"name").size() + conv.GetNamedString(u"avatar").size() +
                     conv.GetNamedString(u"conversationId").size();
            sum += conv.GetNamedBoolean(u"isTop") + conv.GetNamedBoolean(u"isOfficial", false);
            // Conversation() never writes a "nickname", so this times the search for a name that
            // is absent.
            if (conv.TryLookup(u"nickname")) ++sum;
            const JsonObject last = conv.GetNamedObject(u"lastMessage");
            chars += last.GetNamedString(u"content").size();
            sum += last.GetNamedNumber(u"createdAt");
        }
        // Without a use of the totals the compiler could drop the reads that produce them.
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_ReadFieldsModel)->Unit(benchmark::kMicrosecond);

void BM_ReadFieldsLibrary(benchmark::State& state)
{
    const nlohmann::json reply = nlohmann::json::parse(Reply());
    for (auto _ : state) {
        double sum = 0;
        std::size_t chars = 0;
        // Reads the same fields as BM_ReadFieldsModel; a change to one loop must be made in the
        // other, or the two times no longer compare.
        for (const nlohmann::json& conv : reply.at("data").at("list")) {
            sum +=
                conv.at("id").get<double>() + conv.at("unreadCount").get<double>() + conv.at("updatedAt").get<double>();
            // get_ref gives a reference to the stored string, so no text is copied here.
            chars += conv.at("name").get_ref<const std::string&>().size() +
                     conv.at("avatar").get_ref<const std::string&>().size() +
                     conv.at("conversationId").get_ref<const std::string&>().size();
            sum += conv.at("isTop").get<bool>() + conv.value("isOfficial", false);
            if (conv.contains("nickname")) ++sum;
            const nlohmann::json& last = conv.at("lastMessage");
            chars += last.at("content").get_ref<const std::string&>().size();
            sum += last.at("createdAt").get<double>();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_ReadFieldsLibrary)->Unit(benchmark::kMicrosecond);

// Cost of one lookup by object size: members are scanned up to
// ObjectNode::kIndexThreshold (32) and hashed above it.
void BM_LookupBySize(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    JsonObject object;
    std::vector<std::u16string> keys;
    // Names of a record's fields first, as the service sends them.
    static const char* const kFields[] = {
        "id",         "conversationId", "type",        "name",      "avatar",    "targetId", "unreadCount", "isTop",
        "isMuted",    "isOfficial",     "memberCount", "updatedAt", "createdAt", "remark",   "draft",       "score",
        "tags",       "extra",          "lastMessage", "nickname",  "userId",    "status",   "content",     "senderId",
        "senderName", "groupId",        "ownerId",     "notice",    "role",      "gender",   "signature",   "phone"};
    for (int i = 0; i < size; ++i) {
        // 32 is the length of kFields; members past it get made-up names, so size 33 adds just
        // "field_32". The names are all different, which gives the object exactly `size` members.
        const std::string key = i < 32 ? kFields[i] : "field_" + std::to_string(i);
        // Widens char by char, which is right only because these names are ASCII.
        keys.emplace_back(key.begin(), key.end());
        object.Insert(keys.back(), JsonValue::CreateNumberValue(i));
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(object.HasKey(keys[next]));
        // Walks the keys in the order of insertion and wraps at the end, so each lookup finds its
        // key and the time averages over early and late members. With 8 keys, next runs 0 to 7 and
        // then returns to 0. The size must be at least 1, as keys[next] is read before the wrap.
        next = next + 1 == keys.size() ? 0 : next + 1;
    }
}
// 32 and 33 lie on either side of the threshold, so their difference shows the change from
// scanning to hashing.
BENCHMARK(BM_LookupBySize)->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Arg(33)->Arg(48)->Arg(64)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
