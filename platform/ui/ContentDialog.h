#pragma once
// ContentDialog: the dialog's surface and its buttons; ShowAsync shows it
// modally over the window (ContentDialog.cpp).
#include <memory>
#include <string>
#include <vector>

#include "platform/async/IAsyncOperation.h"
#include "platform/ui/Control.h"

namespace plat::ui {

enum class ContentDialogButton { None, Primary, Secondary, Close };
enum class ContentDialogResult { None, Primary, Secondary };

// The dialog's surface (title, content, buttons); showing it modally is the live window's part.
class ContentDialog : public ContentControl {
public:
    ContentDialog();
    std::u16string_view TypeName() const override { return u"ContentDialog"; }
    const Object& Title() const { return m_title; }
    void Title(Object v) { m_title = std::move(v); }
    const std::u16string& PrimaryButtonText() const { return m_primary; }
    void PrimaryButtonText(std::u16string v) { m_primary = std::move(v); }
    const std::u16string& SecondaryButtonText() const { return m_secondary; }
    void SecondaryButtonText(std::u16string v) { m_secondary = std::move(v); }
    const std::u16string& CloseButtonText() const { return m_close; }
    void CloseButtonText(std::u16string v) { m_close = std::move(v); }
    ContentDialogButton DefaultButton() const { return m_default; }
    void DefaultButton(ContentDialogButton v) { m_default = v; }
    bool IsPrimaryButtonEnabled() const { return m_primaryEnabled; }
    void IsPrimaryButtonEnabled(bool v) { m_primaryEnabled = v; }
    // Showing (ContentDialog.cpp): one dialog at a time per window; a second
    // ShowAsync while one is open fails with std::logic_error, as on the platform.
    std::shared_ptr<ui::XamlRoot> XamlRoot() const { return m_xamlRoot; }
    void XamlRoot(std::shared_ptr<ui::XamlRoot> v) { m_xamlRoot = std::move(v); }
    IAsyncOperation<ContentDialogResult> ShowAsync();
    void Hide();

private:
    Object m_title;
    std::u16string m_primary, m_secondary, m_close;
    ContentDialogButton m_default = ContentDialogButton::None;
    bool m_primaryEnabled = true;
    std::shared_ptr<ui::XamlRoot> m_xamlRoot;
};

// The content dialogs open over the root's window (at most one).
std::vector<std::shared_ptr<ContentDialog>> OpenContentDialogs(const XamlRoot& root);

}  // namespace plat::ui
