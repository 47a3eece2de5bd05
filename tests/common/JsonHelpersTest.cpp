/*
 * Pins how loosely shaped server replies are read: a value looked up under several alternative
 * keys, the lenient single-key readers, and the envelope helpers that judge success and locate a
 * reply's list. Mostly table driven: a JSON literal is parsed by Obj, handed to one helper and
 * compared with the expected answer, and the literal is streamed into the failure message so a
 * failing row names itself. Null objects are passed beside parsed ones, because the helpers must
 * answer them with a default instead of throwing.
 */
#include <gtest/gtest.h>

#include "common/JsonHelpers.h"
#include "platform/core/Text.h"

using namespace veltra;
using plat::JsonArray;
using plat::JsonObject;

namespace {

JsonObject Obj(const char* json)
{
    return JsonObject::Parse(std::string_view(json));
}

}  // namespace

// Keys are tried in the order given and the first usable value wins. An empty text does not count,
// so "nickname" answers when "name" is "", and booleans, nulls, arrays and objects are passed over
// too. Keys match case-sensitively, so "Name" is not found as "name" and the result is empty.
TEST(JsonGetStringAnyTest, AliasesAndTypes)
{
    struct Case {
        const char* json;
        KeyList keys;
        const char16_t* expected;
    };
    // Numbers are turned into text: whole ones as plain digits, 12.5 with six decimals. Zero
    // counts as found, so id 0 wins over userId 5. 1e19 is above the signed 64-bit maximum of
    // about 9.22e18 and therefore takes the six-decimal form.
    const Case cases[] = {
        {R"({"name":"","nickname":"Bo"})", {u"name", u"nickname"}, u"Bo"},
        {R"({"name":true,"nick":"x"})", {u"name", u"nick"}, u"x"},
        {R"({"id":12})", {u"id"}, u"12"},
        {R"({"id":-3})", {u"id"}, u"-3"},
        {R"({"id":12.5})", {u"id"}, u"12.500000"},
        {R"({"id":0,"userId":5})", {u"id", u"userId"}, u"0"},
        {R"({"id":1e19})", {u"id"}, u"10000000000000000000.000000"},
        {R"({"a":null,"b":[1],"c":{},"d":"ok"})", {u"a", u"b", u"c", u"d"}, u"ok"},
        {R"({"Name":"x"})", {u"name"}, u""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonGetStringAny(Obj(c.json), c.keys), c.expected) << c.json;
    EXPECT_EQ(JsonGetStringAny(JsonObject(nullptr), {u"id"}), u"");
}

// Text is read as a leading integer: " -7x" skips the blank and stops at the x. Text without
// digits, such as "abc", sends the search on to the next key, and 0 is the answer when no key
// yields a number.
TEST(JsonGetInt64AnyTest, NumbersTextAndRange)
{
    struct Case {
        const char* json;
        KeyList keys;
        std::int64_t expected;
    };
    // Fractions are cut toward zero, so -3.9 gives -3 and not -4. The smallest 64-bit value must
    // still be accepted, which makes the lower bound of the range inclusive, while twenty nines
    // overflow and leave 0.
    const Case cases[] = {
        {R"({"id":"123"})", {u"id"}, 123},
        {R"({"id":" -7x"})", {u"id"}, -7},
        {R"({"id":"abc","userId":7})", {u"id", u"userId"}, 7},
        {R"({"id":"99999999999999999999"})", {u"id"}, 0},
        {R"({"id":3.9})", {u"id"}, 3},
        {R"({"id":-3.9})", {u"id"}, -3},
        {R"({"id":1e300,"uid":4})", {u"id", u"uid"}, 4},  // beyond the 64-bit range: next key
        {R"({"id":-9223372036854775808})", {u"id"}, INT64_MIN},
        {R"({"id":true})", {u"id"}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonGetInt64Any(Obj(c.json), c.keys), c.expected) << c.json;
}

TEST(JsonGetBoolTest, AnyAndLenientSingle)
{
    EXPECT_TRUE(JsonGetBoolAny(Obj(R"({"a":1})"), {u"a"}));
    EXPECT_FALSE(JsonGetBoolAny(Obj(R"({"a":"true"})"), {u"a"}));
    // The text "true" is passed over here, so the false under the second key decides. Were text
    // accepted, this would be true.
    EXPECT_FALSE(JsonGetBoolAny(Obj(R"({"online":"true","isOnline":false})"), {u"online", u"isOnline"}));
    EXPECT_TRUE(JsonGetBoolAny(Obj(R"({"online":"x","isOnline":true})"), {u"online", u"isOnline"}));

    struct Case {
        const char* json;
        bool expected;
    };
    // Unlike JsonGetBoolAny, the single-key reader accepts text, but only "true" in whatever case
    // or exactly "1"; a leading blank spoils the match. A number counts once its whole part is
    // nonzero: 0.99 is false, 2 is true, yet the text "2" is false.
    const Case cases[] = {
        {R"({"k":"TRUE"})", true}, {R"({"k":"True"})", true}, {R"({"k":"1"})", true},   {R"({"k":" true"})", false},
        {R"({"k":"yes"})", false}, {R"({"k":"2"})", false},   {R"({"k":0.99})", false}, {R"({"k":2})", true},
        {R"({"k":1})", true},      {R"({"k":null})", false},  {R"({"k":[]})", false},   {R"({})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonGetBool(Obj(c.json), u"k"), c.expected) << c.json;
    // No conversion here: JsonGetStringAny would turn the 5 into "5", while this reader gives
    // empty text for a number.
    EXPECT_EQ(JsonGetString(Obj(R"({"k":5})"), u"k"), u"");
    EXPECT_FALSE(JsonGetObject(Obj(R"({"k":[]})"), u"k"));
}

// Stricter than JsonGetBool: the number 1 and the text "true" would pass there but do not make a
// reply successful.
TEST(EnvelopeTest, IsSuccessOnlyForBooleanTrue)
{
    EXPECT_TRUE(IsSuccess(Obj(R"({"success":true})")));
    EXPECT_FALSE(IsSuccess(Obj(R"({"success":1})")));
    EXPECT_FALSE(IsSuccess(Obj(R"({"success":"true"})")));
    EXPECT_FALSE(IsSuccess(Obj(R"({})")));
    EXPECT_FALSE(IsSuccess(JsonObject(nullptr)));
}

// A refusal's message shows only when it is text: a number (a sign-in refusal
// once read just "7") or any other kind falls back to the default.
TEST(EnvelopeTest, ReplyTextTakesOnlyText)
{
    // Keys are tried in order, so a boolean under "message" still lets the text under "error"
    // answer. Empty text is treated like a missing one and ends in the default.
    const std::pair<const char*, std::u16string> rows[] = {
        {R"({"success":false,"message":"密码错误"})", u"密码错误"},
        {R"({"success":false,"message":7})", u"默认"},
        {R"({"success":false,"message":true,"error":"账号不存在"})", u"账号不存在"},
        {R"({"success":false,"message":{"text":"x"}})", u"默认"},
        {R"({"success":false,"message":""})", u"默认"},
        {R"({"success":false})", u"默认"},
    };
    for (const auto& [json, text] : rows) EXPECT_EQ(ReplyText(Obj(json), {u"message", u"error"}, u"默认"), text) << json;
}

// The list is either "data" itself or an array under a known key of it. A key holding the wrong
// kind is passed over, so "records" answers after an object under "items". The search goes one
// level down only: a list inside data.data is not found.
TEST(EnvelopeTest, ExtractListArray)
{
    EXPECT_EQ(ExtractListArray(Obj(R"({"data":{"items":{},"records":[1,2]}})")).Size(), 2u);
    EXPECT_EQ(ExtractListArray(Obj(R"({"data":[1,2,3]})")).Size(), 3u);
    EXPECT_EQ(ExtractListArray(Obj(R"({"data":null})")).Size(), 0u);
    EXPECT_EQ(ExtractListArray(Obj(R"({"data":{"data":{"list":[1]}}})")).Size(), 0u);
    EXPECT_EQ(ExtractListArray(JsonObject(nullptr)).Size(), 0u);

    // The array of a reply is shared; every empty result is a fresh array of its own.
    const auto reply = Obj(R"({"data":{"list":[]}})");
    ExtractListArray(reply).Append(plat::JsonValue::CreateNumberValue(1));
    EXPECT_EQ(reply.GetNamedObject(u"data").GetNamedArray(u"list").Size(), 1u);
    const auto none = Obj(R"({})");
    // Appending to one empty result must not show in the next. A single shared empty array would
    // carry the element over to later callers.
    auto a = ExtractListArray(none);
    a.Append(plat::JsonValue::CreateNumberValue(1));
    EXPECT_EQ(ExtractListArray(none).Size(), 0u);
}

TEST(EnvelopeTest, AListThatIsThereButNoArrayIsMalformed)
{
    // A wrong kind under one key is forgiven when another known key holds an array, as with
    // "list":"x" beside "records":[]. Null or missing data means absent, which is not malformed.
    const std::pair<const char*, bool> cases[] = {
        {R"({"success":true,"data":{"list":"x","total":3}})", true},
        {R"({"success":true,"data":{"items":5}})", true},
        {R"({"success":true,"data":"x"})", true},
        {R"({"success":true,"data":7})", true},
        {R"({"success":true,"data":{"list":"x","records":[]}})", false},
        {R"({"success":true,"data":[]})", false},
        {R"({"success":true,"data":{"list":[{"id":1}]}})", false},
        // No list at all is an empty one, as ExtractListArray reads it.
        {R"({"success":true,"data":{"rows":[]}})", false},
        {R"({"success":true,"data":null})", false},
        {R"({"success":true})", false},
    };
    for (const auto& [reply, malformed] : cases) EXPECT_EQ(ListIsMalformed(Obj(reply)), malformed) << reply;
}

// A success answers with its list, empty or not; without one it answers nothing.
TEST(EnvelopeTest, AReplyHoldsItsListOnlyAsAnArray)
{
    // Here absence answers false, where ListIsMalformed also says false, so the two together tell
    // a missing list from a damaged one. "rows" is not a key that is searched, and the text "[]"
    // is not parsed into an array.
    const std::pair<const char*, bool> cases[] = {
        {R"({"success":true,"data":[]})", true},
        {R"({"success":true,"data":{"list":[]}})", true},
        {R"({"success":true,"data":{"conversations":[{"id":1}],"total":1}})", true},
        {R"({"success":true})", false},
        {R"({"success":true,"data":null})", false},
        {R"({"success":true,"data":{}})", false},
        {R"({"success":true,"data":{"total":7,"page":1}})", false},
        {R"({"success":true,"data":{"list":null}})", false},
        {R"({"success":true,"data":{"rows":[]}})", false},
        {R"({"success":true,"data":"[]"})", false},
    };
    for (const auto& [reply, holds] : cases) EXPECT_EQ(HoldsList(Obj(reply)), holds) << reply;
    EXPECT_FALSE(HoldsList(JsonObject(nullptr)));
}

// A list load is answered only by a success holding a usable list, empty or not.
TEST(EnvelopeTest, AListLoadIsAnsweredBySuccessWithAUsableList)
{
    // Three conditions meet here: the success flag, a list being present, and the list being
    // usable. [{"id":1},2] passes because one object is enough; [1,"a"] holds none and fails.
    const std::pair<const char*, bool> cases[] = {
        {R"({"success":true,"data":[]})", true},
        {R"({"success":true,"data":{"list":[{"id":1},2]}})", true},
        {R"({"success":false,"data":{"list":[{"id":1}]}})", false},
        {R"({"success":true})", false},
        {R"({"success":true,"data":null})", false},
        {R"({"success":true,"data":{"total":7}})", false},
        {R"({"success":true,"data":{"list":[1,"a"]}})", false},
    };
    for (const auto& [reply, answers] : cases) EXPECT_EQ(AnswersList(Obj(reply)), answers) << reply;
}

// A list with nothing usable fails its load; a page is read no further than asked.
TEST(EnvelopeTest, AListWithoutAnyObjectIsUnusableAndAPageIsReadAsFarAsAsked)
{
    // Unusable means malformed, or not empty yet without a single object. An empty list stays
    // usable, and null data is not reported here but by HoldsList.
    const std::pair<const char*, bool> cases[] = {
        {R"({"success":true,"data":{"list":"x"}})", true},
        {R"({"success":true,"data":{"list":[1,"a",null,[],true]}})", true},
        {R"({"success":true,"data":[7]})", true},
        {R"({"success":true,"data":{"list":[1,{"id":2}]}})", false},
        {R"({"success":true,"data":{"list":[]}})", false},
        {R"({"success":true,"data":null})", false},
    };
    for (const auto& [reply, unusable] : cases) EXPECT_EQ(ListIsUnusable(Obj(reply)), unusable) << reply;

    // The limit counts objects, not elements: the bare 2 is skipped, so a limit of two gives ids 1
    // and 3. A limit of 0 means none, not unlimited.
    const auto page = Obj(R"({"data":{"list":[{"id":1},2,{"id":3},{"id":4}]}})");
    const auto firstTwo = ListObjects(page, 2);
    ASSERT_EQ(firstTwo.size(), 2u);
    EXPECT_EQ(JsonGetInt64Any(firstTwo[1], {u"id"}), 3);
    EXPECT_EQ(ListObjects(page).size(), 3u);
    EXPECT_TRUE(ListObjects(page, 0).empty());
}

// A name containing the official word is enough by itself, even with a null object, and Latin
// letters match in either case. Otherwise a flag or role decides, also one nested under "user";
// userType 1 is not such a role.
TEST(OfficialTest, FlagsRolesAndNames)
{
    EXPECT_TRUE(IsOfficialAccount(JsonObject(nullptr), u"翎澜官方助手"));
    EXPECT_TRUE(IsOfficialAccount(Obj(R"({"user":{"role":"Official"}})"), u"Bo"));
    EXPECT_FALSE(IsOfficialAccount(Obj(R"({"userType":1})"), u"Bo"));
    EXPECT_TRUE(IsOfficialAccount(Obj(R"({})"), u"The OFFICIAL one"));
    EXPECT_TRUE(HasOfficialFlag(Obj(R"({"is_official":"1"})")));
    // An ordinary "role" does not end the search: the later "account_type" still makes the account
    // official.
    EXPECT_TRUE(HasOfficialFlag(Obj(R"({"role":"member","account_type":"官方"})")));
    EXPECT_FALSE(HasOfficialFlag(Obj(R"({"verified":0.5})")));
}
