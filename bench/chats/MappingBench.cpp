// Reading the service's records: a 1000-conversation list reply (parse, list,
// one record each) and a 1000-record message page (each record mapped, image
// sets merged), the largest page the client asks for. Run the Release build:
//   build/bench/chats/bench_chats_mapping
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/ChatRecords.h"
#include "chats/MessageMapping.h"
#include "common/JsonHelpers.h"
#include "platform/json/JsonObject.h"

using namespace winrt::VeltraIM::implementation;

namespace {

// Sizes both replies and the items-processed rates, so a change here keeps the per-record figures
// right. MessagePage works in runs of ten, so a multiple of ten keeps its mix whole: 1000 gives
// 300 images, 100 files, 100 voice messages, 100 replies and 400 plain texts.
constexpr int kRecords = 1000;
constexpr long long kBaseSeconds = 1710205500;

// Conversations as the service lists them: private chats with a target object,
// every fifth a group, each with a last-message object.
std::string ConversationReply()
{
    std::string out = R"({"success":true,"message":"ok","data":{"list":[)";
    for (int i = 0; i < kRecords; ++i) {
        // Groups and private chats take ids from separate ranges: i = 5 is group 20005, i = 6 is
        // private chat 10006.
        const bool group = i % 5 == 0;
        const std::string id = std::to_string((group ? 20000 : 10000) + i);
        // Newest first, ten minutes apart: record 0 is at the base time and record 6 an hour
        // before it.
        const std::string time = std::to_string(kBaseSeconds - i * 600LL);
        if (i) out += ',';
        out += R"({"id":)" + std::to_string(30000 + i) + R"(,"chatType":")" + (group ? "group" : "private") +
               R"(","targetId":)" + id + R"(,"unreadCount":)" + std::to_string(i % 4) +
               R"(,"isPinned":false,"isMuted":false,"lastMessageTime":")" + time + R"(","targetName":"会话)" + id +
               R"(","targetAvatar":"/avatars/)" + id + R"(.png")";
        // Both branches leave the record's object open, since the last-message fields that follow
        // belong to either kind and close it.
        if (group) out += R"(,"memberCount":12,"group":{"id":)" + id + R"(,"name":"群)" + id + R"(","memberCount":12})";
        else
            out += R"(,"nickname":"用户)" + id + R"(","veltraId":"vl_)" + id +
                   R"(","signature":"保持热爱","ipCity":"上海","isOnline":true,"isOfficial":false,"userType":"normal",)"
                   R"("target":{"id":)" +
                   id + R"(,"username":"u)" + id + R"(","nickname":"用户)" + id + R"(","avatar":"/avatars/)" + id +
                   R"(.png","veltraId":"vl_)" + id + R"("})";
        out += R"(,"lastMessageType":"text","lastMessage":{"id":)" + std::to_string(40000 + i) + R"(,"senderId":)" +
               id + R"(,"content":"周末一起去爬山吗？","messageType":"text","createdAt":")" + time + R"("}})";
    }
    return out + "]}}";
}

// A page of one chat: texts, replies, files, voice and image sets of three.
std::string MessagePage()
{
    std::string out = R"({"success":true,"message":"ok","data":{"list":[)";
    for (int i = 0; i < kRecords; ++i) {
        const std::string id = std::to_string(40000 + i);
        const std::string sender = i % 2 ? "10001" : "10002";
        if (i) out += ',';
        // Oldest first, a minute apart, the reverse of the conversation list: record 0 is 60000
        // seconds before the base and record 999 is 60. The trailing comma is needed because each
        // case below adds at least one field and the closing brace.
        out += R"({"id":)" + id + R"(,"senderId":)" + sender + R"(,"createdAt":")" +
               std::to_string(kBaseSeconds - (kRecords - i) * 60LL) + R"(","isRead":true,"isRevoked":false,)";
        switch (i % 10) {
        case 0:
        case 1:
        case 2:
            // The set's key comes from i / 10 and the place in it from i % 10, so records 40, 41
            // and 42 carry set|s4|0, set|s4|1 and set|s4|2, each followed by the count 3.
            out += R"("messageType":"image","content":"","mediaUrl":"/uploads/p)" + id +
                   R"(.png","clientMessageId":"set|s)" + std::to_string(i / 10) + "|" + std::to_string(i % 10) +
                   R"(|3|{0f8fad5b-d9cb-469f-a165-70867728950e}"})";
            break;
        case 3:
            out += R"("messageType":"file","content":"报告.pdf","fileName":"报告.pdf","mediaUrl":"/uploads/r.pdf"})";
            break;
        case 4: out += R"("messageType":"voice","content":"","mediaUrl":"/uploads/v.wav","mediaDuration":4})"; break;
        case 5:
            // Two records back is the file message of the same ten, so the target is already on
            // the page: record 5 answers 40003.
            out +=
                R"("messageType":"text","content":"好的","replyToId":)" + std::to_string(40000 + i - 2) +
                R"(,"replySnapshot":{"senderId":10002,"senderName":"张伟","content":"看一下","messageType":"text"}})";
            break;
        default:
            out +=
                R"("messageType":"text","content":"今天下午三点开会，记得带上电脑。","clientMessageId":"{5f0c3e1a-8d2b-4c7e-9a31-2b6d0f4e8c19}"})";
        }
    }
    return out + "]}}";
}

// The reply is built once, outside the timed loop. Each pass then covers the parse, the mapping
// and also the freeing of the JSON tree and the records, which go out of scope inside the loop.
void BM_ConversationReply(benchmark::State& state)
{
    const std::string text = ConversationReply();
    for (auto _ : state) {
        const plat::JsonObject reply = plat::JsonObject::Parse(std::string_view(text));
        const plat::JsonArray list = veltra::ExtractListArray(reply);
        std::vector<ConvItem> convs;
        // Reserved up front so that regrowing the vector doesn't count as mapping time.
        convs.reserve(list.Size());
        for (std::uint32_t i = 0; i < list.Size(); ++i) convs.push_back(ConvFromJson(list.GetAt(i).GetObject()));
        // Nothing reads the records afterwards; this keeps the compiler from dropping the work as
        // unused.
        benchmark::DoNotOptimize(convs.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    // The size of one reply, not a rate or a sum over the iterations.
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ConversationReply)->Unit(benchmark::kMillisecond);

// Shared by both page benchmarks, so their difference is the cost of getting from text to records.
// The input is const and the page new on each call, so every pass starts from the same unmerged
// records.
void MapPage(const std::vector<plat::JsonObject>& records)
{
    std::vector<UiMsg> page;
    page.reserve(records.size());
    // 10001 is the sender of the odd records, so half the page matches the id passed here.
    for (const plat::JsonObject& o : records) page.push_back(ParseServerMessage(o, 10001));
    // Runs only once the whole page is mapped, because a set spans several records.
    MergeImageSets(page);
    benchmark::DoNotOptimize(page.data());
}

// Mapping and merging alone, on records already parsed.
void BM_MessagePage(benchmark::State& state)
{
    const std::string text = MessagePage();
    const std::vector<plat::JsonObject> records = veltra::ListObjects(plat::JsonObject::Parse(std::string_view(text)));
    for (auto _ : state) MapPage(records);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_MessagePage)->Unit(benchmark::kMillisecond);

// The same page with the reply's JSON text parsed first, as the history gets it.
void BM_MessagePageWithParse(benchmark::State& state)
{
    const std::string text = MessagePage();
    for (auto _ : state) MapPage(veltra::ListObjects(plat::JsonObject::Parse(std::string_view(text))));
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_MessagePageWithParse)->Unit(benchmark::kMillisecond);

}  // namespace

// Stays outside the unnamed namespace, as it defines the program's main.
BENCHMARK_MAIN();
