#pragma once
// The texts of the information dialogs shown while it lives, in order.
#include <string>
#include <vector>

#include "common/Dialogs.h"
#include "platform/ui/ContentDialog.h"

namespace veltra::test {

struct ShownNotices {
    ShownNotices()
    {
        veltra::SetInfoDialogObserverForTesting([this](const std::shared_ptr<plat::ui::ContentDialog>& dialog) {
            texts.push_back(plat::ui::unbox_value_or<std::u16string>(dialog->Content()));
        });
    }
    ~ShownNotices() { veltra::SetInfoDialogObserverForTesting({}); }
    ShownNotices(const ShownNotices&) = delete;
    ShownNotices& operator=(const ShownNotices&) = delete;

    std::vector<std::u16string> texts;
};

}  // namespace veltra::test
