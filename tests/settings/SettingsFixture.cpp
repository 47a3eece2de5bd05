/*
 * Reads the settings area through its visual tree. The title, the card stack and the footer are
 * taken by fixed child positions, while category rows, switches, link rows, buttons and boxes are
 * searched by shown text or by type with one depth-first walk. No element is cached between calls,
 * so a test has to look an element up again once the page has been rebuilt. The searches that
 * return one labelled element or value record a test failure when nothing matches, then return
 * null or an empty string.
 */
#include "tests/settings/SettingsFixture.h"

#include <functional>

#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "platform/ui/Grid.h"

namespace veltra::test {

using namespace plat::ui;

namespace {

// Visits the element itself before its children. The child count is read once per element, so a
// visitor must not add or remove children during the walk.
void Walk(UIElement& e, const std::function<void(UIElement&)>& visit)
{
    visit(e);
    for (std::size_t i = 0, n = e.VisualChildCount(); i < n; ++i)
        if (UIElement* c = e.VisualChild(i)) Walk(*c, visit);
}

// The TextBlock showing exactly text below root.
TextBlock* FindText(UIElement& root, const std::u16string& text)
{
    // The walk cannot be stopped early, so testing found keeps the first match in tree order when
    // a text occurs twice.
    TextBlock* found = nullptr;
    Walk(root, [&](UIElement& e) {
        if (auto* t = dynamic_cast<TextBlock*>(&e); t && !found && t->Text() == text) found = t;
    });
    return found;
}

}  // namespace

plat::JsonObject SettingsFixture::SettingsFile() const
{
    // Reads the disk on each call, so tests compare what was written and not the window's
    // m_settings. Changing the returned object leaves the file alone.
    return plat::JsonObject::Parse(
        plat::Utf8ToUtf16(plat::ReadFileBytes(plat::Utf8ToUtf16((AppFolderPath() / "settings.json").string()))));
}

void SettingsFixture::StoreUser(const std::string& userJson)
{
    // userJson is spliced in as it stands and must be one complete JSON value: {"id":1} ends the
    // reply as "user":{"id":1}}}, the last two braces closing data and the reply.
    veltra::Api::Instance().ApplyLoginResponse(plat::JsonObject::Parse(
        plat::Utf8ToUtf16(R"({"success":true,"data":{"token":"t","refreshToken":"r","user":)" + userJson + "}}")));
}

std::shared_ptr<Border> SettingsFixture::CategoryRow(const std::u16string& label)
{
    // The whole text has to match: 语言 does not find the row 语言与地区.
    auto& rows = W().SettingsCategoryList()->Children();
    for (std::uint32_t i = 0; i < rows.Size(); ++i) {
        auto row = std::dynamic_pointer_cast<Border>(rows.GetAt(i));
        if (row && FindText(*row, label)) return row;
    }
    ADD_FAILURE() << "no category " << plat::Utf16ToUtf8(label);
    return nullptr;
}

std::u16string SettingsFixture::PageTitle()
{
    // The content's child 0 is a column holding the title at 0, the card stack at 1 and the footer
    // at 2. PageTitle, Page and Footer all depend on this order.
    auto column = std::dynamic_pointer_cast<StackPanel>(W().SettingsContent()->Children().GetAt(0));
    return std::dynamic_pointer_cast<TextBlock>(column->Children().GetAt(0))->Text();
}

std::shared_ptr<StackPanel> SettingsFixture::Page()
{
    auto column = std::dynamic_pointer_cast<StackPanel>(W().SettingsContent()->Children().GetAt(0));
    return std::dynamic_pointer_cast<StackPanel>(column->Children().GetAt(1));
}

std::u16string SettingsFixture::Footer()
{
    auto column = std::dynamic_pointer_cast<StackPanel>(W().SettingsContent()->Children().GetAt(0));
    return std::dynamic_pointer_cast<TextBlock>(column->Children().GetAt(2))->Text();
}

std::vector<std::u16string> SettingsFixture::SectionTitles()
{
    std::vector<std::u16string> titles;
    auto& cards = Page()->Children();
    for (std::uint32_t i = 0; i < cards.Size(); ++i) {
        auto card = std::dynamic_pointer_cast<Border>(cards.GetAt(i));
        if (!card) continue;  // the media page's status line
        auto stack = std::dynamic_pointer_cast<StackPanel>(card->Child());
        titles.push_back(std::dynamic_pointer_cast<TextBlock>(stack->Children().GetAt(0))->Text());
    }
    return titles;
}

std::shared_ptr<ToggleSwitch> SettingsFixture::Switch(const std::u16string& label)
{
    // The label only leads to its row: the switch is looked for among the direct children of the
    // label's parent Grid.
    TextBlock* text = FindText(*Page(), label);
    auto* grid = text ? dynamic_cast<Grid*>(text->Parent()) : nullptr;
    if (grid)
        for (std::uint32_t i = 0; i < grid->Children().Size(); ++i)
            if (auto toggle = std::dynamic_pointer_cast<ToggleSwitch>(grid->Children().GetAt(i))) return toggle;
    ADD_FAILURE() << "no switch " << plat::Utf16ToUtf8(label);
    return nullptr;
}

std::u16string SettingsFixture::LinkValue(const std::u16string& label)
{
    TextBlock* text = FindText(*Page(), label);
    auto* grid = text ? dynamic_cast<Grid*>(text->Parent()) : nullptr;
    // Exactly two children, label then value, mark a link row here.
    if (grid && grid->Children().Size() == 2)
        if (auto value = std::dynamic_pointer_cast<TextBlock>(grid->Children().GetAt(1))) return value->Text();
    ADD_FAILURE() << "no link row " << plat::Utf16ToUtf8(label);
    return {};
}

std::shared_ptr<Border> SettingsFixture::LinkRow(const std::u16string& label)
{
    TextBlock* text = FindText(*Page(), label);
    // Climbs two levels, from the text to its grid and on to the Border around it.
    auto* grid = text ? text->Parent() : nullptr;
    auto* row = grid ? dynamic_cast<Border*>(grid->Parent()) : nullptr;
    if (!row) {
        ADD_FAILURE() << "no link row " << plat::Utf16ToUtf8(label);
        return nullptr;
    }
    return std::static_pointer_cast<Border>(row->SharedFromThis());
}

namespace {

// Every element of type T on the page shown, in tree order.
template <class T>
std::vector<std::shared_ptr<T>> ElementsOf(UIElement& page)
{
    std::vector<std::shared_ptr<T>> found;
    Walk(page, [&](UIElement& e) {
        if (auto* element = dynamic_cast<T*>(&e))
            found.push_back(std::static_pointer_cast<T>(element->SharedFromThis()));
    });
    return found;
}

}  // namespace

std::vector<std::shared_ptr<TextBox>> SettingsFixture::TextBoxesOfPage()
{
    return ElementsOf<TextBox>(*Page());
}

std::vector<std::shared_ptr<ComboBox>> SettingsFixture::CombosOfPage()
{
    return ElementsOf<ComboBox>(*Page());
}

std::shared_ptr<Button> SettingsFixture::PageButton(const std::u16string& text)
{
    std::shared_ptr<Button> found;
    Walk(*Page(), [&](UIElement& e) {
        auto* b = dynamic_cast<Button*>(&e);
        if (!b || found) return;
        // The pointer form of any_cast gives null instead of throwing when the content is not a
        // string; the text is then searched in the button's elements.
        const auto* s = std::any_cast<std::u16string>(&b->Content());
        if ((s && *s == text) || FindText(*b, text)) found = std::static_pointer_cast<Button>(b->SharedFromThis());
    });
    if (!found) ADD_FAILURE() << "no button " << plat::Utf16ToUtf8(text);
    return found;
}

std::vector<std::u16string> SettingsFixture::Texts(UIElement& root)
{
    std::vector<std::u16string> out;
    Walk(root, [&](UIElement& e) {
        // The walk starts at root, so a root that is itself a TextBlock is listed too.
        if (auto* t = dynamic_cast<TextBlock*>(&e)) out.push_back(t->Text());
    });
    return out;
}

}  // namespace veltra::test
