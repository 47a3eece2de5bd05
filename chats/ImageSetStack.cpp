// A collapsed image set: up to three cards of its pictures with a pill that
// expands the set. The front card follows a sideways drag: a tap expands, a
// throw sends the card off and brings the next picture forward, anything
// between springs back. A failed set carries the failure mark instead.
#include "chats/ImageSetStack.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "platform/ui/Animation.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/Transform.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;
using namespace std::chrono_literals;

namespace {

constexpr double kTapSlop = 6;
constexpr double kThrowDistance = 55;
constexpr double kThrowTo = 460;

// Shared by the three pointer handlers of one built front card.
struct SetCardDrag {
    bool dragging = false;
    double startX = 0;
    double dx = 0;
    std::weak_ptr<Border> card;
    std::weak_ptr<RotateTransform> turn;
    std::weak_ptr<TranslateTransform> move;
};

std::shared_ptr<DoubleAnimation> AnimateTo(const std::shared_ptr<DependencyObject>& target, const char16_t* property,
                                           double to, std::chrono::milliseconds duration)
{
    auto animation = make<DoubleAnimation>();
    animation->To(to);
    animation->Duration(duration);
    Storyboard::SetTarget(animation, target);
    Storyboard::SetTargetProperty(animation, property);
    return animation;
}

}  // namespace

void FitImageBox(SetStackSizing& sizing, double w, double h)
{
    if (w <= 0 || h <= 0) return;
    const double height = std::min(240.0, std::max(96.0, kSetCardWidth * h / w));
    for (auto& weak : sizing.cards)
        if (auto card = weak.lock()) card->Height(height);
    for (auto& weak : sizing.images)
        if (auto image = weak.lock()) image->Height(height);
    if (auto grid = sizing.grid.lock()) grid->Height((sizing.visible - 1) * kSetCardStep + height);
}

SetCardRelease SetCardReleaseOf(double dx)
{
    const double distance = std::abs(dx);
    if (distance < kTapSlop) return SetCardRelease::Expand;
    if (distance > kThrowDistance) return SetCardRelease::Throw;
    return SetCardRelease::SpringBack;
}

std::shared_ptr<UIElement> MainWindow::MakeImageSetStack(const UiMsg& msg, double)
{
    const int count = static_cast<int>(msg.setItems.size());
    const int visible = std::min(count, 3);
    const int front = ((msg.setFrontIndex % count) + count) % count;

    auto sizing = std::make_shared<SetStackSizing>();
    sizing->visible = visible;
    auto grid = make<Grid>();
    sizing->grid = grid;
    grid->HorizontalAlignment(HorizontalAlignment::Left);
    grid->VerticalAlignment(VerticalAlignment::Top);
    grid->Width((visible - 1) * kSetCardStep + kSetCardWidth);
    grid->Height((visible - 1) * kSetCardStep + kSetCardHeight);
    std::shared_ptr<Border> frontCard;
    std::shared_ptr<Image> frontImage;
    const auto white = make<SolidColorBrush>(Color{255, 255, 255, 255});
    const auto panelBg = veltra::BrushRes(u"PanelBgBrush");
    // Back card first, so that the front card is drawn on top.
    for (int k = 0; k < visible; ++k) {
        auto image = make<Image>();
        image->Width(kSetCardWidth);
        image->Height(kSetCardHeight);
        image->Stretch(Stretch::UniformToFill);
        image->Source(GetCachedBitmap(msg.setItems[(front + visible - 1 - k) % count]));
        auto card = make<Border>();
        card->Width(kSetCardWidth);
        card->Height(kSetCardHeight);
        card->CornerRadius(CornerRadius{8});
        card->BorderThickness(Thickness{2});
        card->BorderBrush(white);
        card->Background(panelBg);
        card->HorizontalAlignment(HorizontalAlignment::Left);
        card->VerticalAlignment(VerticalAlignment::Top);
        card->Margin(Thickness{kSetCardStep * k, kSetCardStep * k, 0, 0});
        card->Child(image);
        grid->Children().Append(card);
        sizing->cards.push_back(card);
        sizing->images.push_back(image);
        frontCard = card;
        frontImage = image;
    }

    // The front picture sets the height: now when it is decoded, else once it is.
    if (auto bitmap = std::dynamic_pointer_cast<BitmapImage>(frontImage->Source())) {
        if (bitmap->PixelWidth() > 0) FitImageBox(*sizing, bitmap->PixelWidth(), bitmap->PixelHeight());
        else {
            // The bitmap is shared through the cache and outlives this stack:
            // the handler holds the stack weakly and leaves after its one call.
            auto token = std::make_shared<event_token>();
            std::weak_ptr<BitmapImage> weakBitmap = bitmap;
            *token = bitmap->ImageOpened([sizing, weakBitmap, token](auto&&, auto&&) {
                auto b = weakBitmap.lock();
                if (!b) return;
                b->ImageOpened(*token);
                FitImageBox(*sizing, b->PixelWidth(), b->PixelHeight());
            });
        }
    }

    auto outer = make<StackPanel>();
    outer->Orientation(Orientation::Horizontal);
    outer->Spacing(16);
    outer->VerticalAlignment(VerticalAlignment::Top);
    outer->Children().Append(grid);
    if (msg.failed) {
        grid->Children().Append(MakeImageSetFailure(msg.rowKey, *grid));
        return outer;
    }

    // Turned about its centre, then moved sideways.
    auto turn = make<RotateTransform>();
    auto move = make<TranslateTransform>();
    auto group = make<TransformGroup>();
    group->Children().Append(turn);
    group->Children().Append(move);
    frontCard->RenderTransform(group);
    frontCard->RenderTransformOrigin(Point{0.5, 0.5});
    auto drag = std::make_shared<SetCardDrag>();
    drag->card = frontCard;
    drag->turn = turn;
    drag->move = move;
    frontCard->PointerPressed([drag](const Sender&, const PointerRoutedEventArgs& args) {
        auto card = drag->card.lock();
        if (!card) return;
        drag->dragging = true;
        drag->startX = args.GetCurrentPoint(nullptr).Position.X;
        drag->dx = 0;
        card->CapturePointer(args.Pointer());
        args.Handled(true);
    });
    frontCard->PointerMoved([drag](const Sender&, const PointerRoutedEventArgs& args) {
        if (!drag->dragging) return;
        auto card = drag->card.lock();
        auto turn = drag->turn.lock();
        auto move = drag->move.lock();
        if (!card || !turn || !move) return;
        drag->dx = args.GetCurrentPoint(nullptr).Position.X - drag->startX;
        move->X(drag->dx);
        turn->Angle(std::clamp(drag->dx * 0.06, -12.0, 12.0));
        card->Opacity(std::max(0.4, 1 - std::abs(drag->dx) / 320));
        args.Handled(true);
    });
    auto released = plat::weak_handler(weak_from_this(), [drag, rowKey = msg.rowKey](
                                                             MainWindow& self, const Sender&,
                                                             const PointerRoutedEventArgs& args) {
        // Release and capture loss both end the drag; the first one does the work.
        if (!drag->dragging) return;
        drag->dragging = false;
        auto card = drag->card.lock();
        if (!card) return;
        card->ReleasePointerCaptures();
        args.Handled(true);
        switch (SetCardReleaseOf(drag->dx)) {
        case SetCardRelease::Expand: self.ToggleImageSetExpanded(rowKey); return;
        case SetCardRelease::Throw: {
            // Turn and fading stay as they were while the card flies out.
            auto board = make<Storyboard>();
            board->Children().push_back(AnimateTo(drag->move.lock(), u"X", drag->dx > 0 ? kThrowTo : -kThrowTo, 150ms));
            board->Completed(plat::weak_handler(
                self.weak_from_this(),
                [rowKey](MainWindow& window, const auto&, const auto&) { window.AdvanceSetCard(rowKey); }));
            board->Begin();
            return;
        }
        case SetCardRelease::SpringBack: {
            auto board = make<Storyboard>();
            board->Children().push_back(AnimateTo(drag->move.lock(), u"X", 0, 140ms));
            board->Children().push_back(AnimateTo(drag->turn.lock(), u"Angle", 0, 140ms));
            board->Begin();
            card->Opacity(1);
            return;
        }
        }
    });
    frontCard->PointerReleased(released);
    frontCard->PointerCaptureLost(released);

    auto label = make<TextBlock>();
    label->Text(u"展开 " + plat::Int64ToText(count));
    label->FontSize(13.5);
    label->Foreground(veltra::BrushRes(u"TextMutedBrush"));
    auto pill = make<Border>();
    pill->CornerRadius(CornerRadius{16});
    pill->Background(veltra::BrushRes(u"FieldFillBrush"));
    pill->Padding(Thickness{14, 8, 14, 8});
    pill->VerticalAlignment(VerticalAlignment::Center);
    pill->Child(label);
    pill->Tapped(plat::weak_handler(
        weak_from_this(), [rowKey = msg.rowKey](MainWindow& self, const Sender&, const TappedRoutedEventArgs& args) {
            args.Handled(true);
            self.ToggleImageSetExpanded(rowKey);
        }));
    outer->Children().Append(pill);
    return outer;
}

void MainWindow::AdvanceSetCard(std::int64_t rowKey)
{
    if (m_activeConv < 0 || m_activeConv >= static_cast<int>(m_convs.size())) return;
    auto& messages = m_convs[m_activeConv].messages;
    auto found =
        std::find_if(messages.begin(), messages.end(), [rowKey](const UiMsg& m) { return m.rowKey == rowKey; });
    if (found == messages.end()) return;
    const int count = static_cast<int>(found->setItems.size());
    if (count > 0) found->setFrontIndex = (((found->setFrontIndex + 1) % count) + count) % count;
    RebuildMessageRow(static_cast<int>(found - messages.begin()));
}

}  // namespace winrt::VeltraIM::implementation
