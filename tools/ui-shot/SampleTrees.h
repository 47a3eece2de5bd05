#pragma once
// Element trees built in code for the screenshot tool and the UI benchmark:
// conversation-like rows (avatar, two text lines, time, badge), a Grid layout,
// mixed Chinese/emoji text and the icon table.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Grid.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"

namespace plat::ui::samples {

struct RowData {
    std::u16string Title;
    std::u16string Preview;
    std::u16string Time;
    int Unread = 0;
};

// The i-th row of a made-up conversation list (deterministic).
RowData SampleRow(int index);

// One row: Grid [avatar | title over preview | time over badge], 72 high.
std::shared_ptr<Grid> ConversationRow(const RowData& data);
// The preview line of a row built by ConversationRow.
std::shared_ptr<TextBlock> PreviewOf(const std::shared_ptr<UIElement>& row);

struct ConversationList {
    std::shared_ptr<Grid> Root;
    std::shared_ptr<ScrollViewer> Scroller;
    std::shared_ptr<StackPanel> Rows;
};
ConversationList MakeConversationList(int rows);

// A named demo tree with the size it is meant to be shown at.
struct Demo {
    std::string Name;
    std::string Description;
    Size PreferredSize;
    std::function<std::shared_ptr<UIElement>()> Build;
};
const std::vector<Demo>& Demos();

}  // namespace plat::ui::samples
