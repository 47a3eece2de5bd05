// Names a peer gives itself or its group, up to a million units of one
// cluster or none: each input is a recipe (head, unit, times, joiner) of a
// name, shown wherever a name shows. Whatever is shown is laid out only as
// far as it shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/JsonHelpers.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "platform/json/JsonValue.h"
#include "platform/ui/TextBlock.h"
#include "tests/hostile/HostileHarness.h"
#include "tests/support/ElementTree.h"
#include "tests/support/WindowFixture.h"

using namespace veltra::test::hostile;
using namespace winrt::VeltraIM::implementation;

namespace {

// Counted in UTF-16 units, not characters.
constexpr std::size_t kMaxName = 1'000'000;
// Far above what any one line or box shows, far below a whole hostile name.
constexpr int kMostLaidOut = 20'000;

// Builds the name an input describes: head, then unit repeated times times with joiner between the
// repeats. Head A, unit b, joiner - and times 3 give Ab-b-b.
std::u16string NameFrom(std::string_view input)
{
    plat::JsonValue value{nullptr};
    // Mutations often break the recipe's JSON. Such an input becomes the name itself, so it still
    // tests something.
    if (!plat::JsonValue::TryParse(input, value) || value.ValueType() != plat::JsonValueType::Object)
        return plat::Utf8ToUtf16(input);
    const plat::JsonObject o = value.GetObject();
    const std::u16string unit = veltra::JsonGetString(o, u"unit"), joiner = veltra::JsonGetString(o, u"joiner");
    std::u16string name = veltra::JsonGetString(o, u"head");
    // A mutated count may be negative or huge; clamping turns the first into no repeats and bounds
    // the second.
    const auto times = std::clamp<std::int64_t>(veltra::JsonGetInt64Any(o, {u"times"}), 0, kMaxName);
    for (std::int64_t i = 0; i < times && name.size() < kMaxName && !(unit.empty() && joiner.empty()); ++i)
        (name += i > 0 ? joiner : u"") += unit;
    // The loop checks the size before it appends, so the last repeat can overshoot the limit.
    if (name.size() > kMaxName) name.resize(kMaxName);
    return name;
}

class HostileNames : public veltra::test::WindowFixture {};

// Puts one name into every text field the chat and the groups page are given, lays the window out,
// and then reads from each TextBlock how many units it laid out. One window serves all inputs, so
// each run overwrites the conversations, groups and member cache of the run before.
TEST_F(HostileNames, ShownInTheListTheChatItsDetailsAndTheGroupsPage)
{
    MainWindow& w = Build();
    w.LoginOverlay()->Visibility(plat::ui::Visibility::Collapsed);
    constexpr std::int64_t kGroup = 42;
    Exercise({"names", [&](std::string_view input) -> std::string {
                  const std::u16string name = NameFrom(input);
                  ConvItem conv;
                  conv.title = conv.preview = name;
                  conv.targetId = kGroup;
                  conv.isGroup = true;
                  conv.historyLoaded = true;
                  UiMsg file;
                  file.type = u"file";
                  file.fileName = name;
                  // The same id as the cached member below, which ties the message's sender to the
                  // hostile name.
                  file.senderId = 7;
                  conv.messages.push_back(file);
                  GroupMemberItem member;
                  member.userId = 7;
                  member.name = name;
                  member.role = u"member";
                  // Keyed by the conversation's targetId, and filled before the chat is rendered.
                  // The member is listed twice, so duplicate ids are covered too.
                  w.m_groupMemberCache[kGroup] = {member, member};
                  // The list holds just this conversation, so index 0 opens it.
                  w.m_convs = {conv};
                  w.RenderConvList();
                  w.OpenConversation(0);
                  // Layout has to run before check, which reads lengths that layout produces.
                  w.Content()->LayoutAsRoot({1024, 700});
                  std::string problem;
                  // Keeps only the first excess found, so a problem in the chat isn't replaced by
                  // one from the groups page. Exactly 20,000 units still passes.
                  auto check = [&](const char* where) {
                      for (auto* t : veltra::test::AllIn<plat::ui::TextBlock>(*w.Content()))
                          if (problem.empty() && t->LaidLengthForTesting() > kMostLaidOut)
                              problem = std::string(where) + ": " + std::to_string(t->LaidLengthForTesting()) +
                                        " units laid out";
                  };
                  check("chat");
                  GroupItem g;
                  g.id = kGroup;
                  g.name = g.announcement = g.description = g.ownerName = name;
                  w.m_groups = {g};
                  w.m_groupDetailLoading[kGroup] = true;
                  w.m_selectedGroupId = kGroup;
                  w.m_groupMembers = w.m_groupMemberCache[kGroup];
                  w.m_contactsMode = 2;
                  w.SelectNav(1);
                  // Each tab is rendered and laid out anew before its check, since check sees only
                  // what the tree holds at that moment.
                  for (int tab : {0, 1}) {
                      w.m_groupTab = tab;
                      w.RenderGroups();
                      w.Content()->LayoutAsRoot({1024, 700});
                      check("groups page");
                  }
                  // Leaves the groups page again, so the next input starts its chat part from the
                  // same section.
                  w.SelectNav(0);
                  return problem;
              }});
}

}  // namespace
