/*
 * Plays timed changes of properties. Storyboard::Begin lets each child capture its start, end and
 * base values, then subscribes to the frame clock; every tick turns the elapsed time into a
 * progress per child, which Apply eases and writes to the property found through the target and
 * its path. Capture has to come before Apply and Restore, as both work from the captured values.
 * When the last child has ended the storyboard is Filling and raises Completed, while Stop puts
 * the base values back.
 */
#include "platform/ui/Animation.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "platform/core/Clock.h"
#include "platform/ui/Brush.h"
#include "platform/ui/FrameClock.h"
#include "platform/ui/Transform.h"
#include "platform/ui/UIElement.h"

namespace plat::ui {

// ---------------------------------------------------------------- easing

double EasingFunctionBase::Ease(double t) const
{
    // Subclasses supply only the ease-in curve; the other modes mirror it. With t squared as the
    // curve, EaseOut at 0.25 gives 1 - 0.5625 = 0.4375, and EaseInOut at 0.75 gives 1 - 0.25 / 2 =
    // 0.875.
    switch (m_mode) {
    case ui::EasingMode::EaseIn: return EaseIn(t);
    case ui::EasingMode::EaseOut: return 1 - EaseIn(1 - t);
    case ui::EasingMode::EaseInOut: return t < 0.5 ? EaseIn(2 * t) / 2 : 1 - EaseIn(2 - 2 * t) / 2;
    }
    return t;
}

double SineEase::EaseIn(double t) const
{
    // Starts slowly and runs from 0 to 1; halfway through the time it has reached about 0.29.
    return 1 - std::cos(t * std::numbers::pi / 2);
}

double ExponentialEase::EaseIn(double t) const
{
    // An exponent near zero would divide zero by zero below; the curve's limit there is the
    // straight line.
    if (std::abs(m_exponent) < 1e-9) return t;
    return (std::exp(m_exponent * t) - 1) / (std::exp(m_exponent) - 1);
}

// ---------------------------------------------------------------- timing

Timeline::Sample Timeline::SampleAt(TimeSpan elapsed) const
{
    Sample s;
    const TimeSpan local = elapsed - m_beginTime;
    // Before its begin time a child is not started, and Tick then leaves the property alone.
    if (local < TimeSpan::zero()) return s;
    s.started = true;
    const double d = static_cast<double>(m_duration.count());
    // Way there and way back make one cycle, and the repeat count counts cycles: 200 ms reversed
    // and repeated twice lasts 800 ms.
    const double cycle = d * (m_autoReverse ? 2 : 1);
    const double total = m_repeat.IsForever ? std::numeric_limits<double>::infinity() : cycle * m_repeat.Count;
    const double t = static_cast<double>(local.count());
    // A zero duration ends at once, even when repeated forever, and so never reaches the divisions
    // by d and cycle below.
    if (d <= 0 || t >= total) {
        s.ended = true;
        // At the end of a reversed cycle the value is back at its start.
        s.progress = m_autoReverse ? 0 : 1;
        // A fractional count stops partway through a cycle: 2.5 repeats end at progress 0.5.
        if (d > 0 && !m_autoReverse && std::fmod(m_repeat.Count, 1.0) != 0) s.progress = std::fmod(m_repeat.Count, 1.0);
        return s;
    }
    const double c = std::fmod(t, cycle);
    // Past d the value is on its way back: with d = 200 and c = 300 the progress is 1 - 100 / 200
    // = 0.5.
    s.progress = c < d ? c / d : 1 - (c - d) / d;
    return s;
}

TimeSpan Timeline::EndTime() const
{
    // The maximum marks "no end"; SkipToFill tests for it before using the time.
    if (m_repeat.IsForever) return TimeSpan::max();
    const double cycle = static_cast<double>(m_duration.count()) * (m_autoReverse ? 2 : 1);
    return m_beginTime + TimeSpan(static_cast<std::int64_t>(cycle * m_repeat.Count));
}

// ---------------------------------------------------------------- targets

namespace {

// The last segment of a property path: "(UIElement.RenderTransform).(TranslateTransform.X)" -> "X".
std::u16string LastName(const std::u16string& path)
{
    std::u16string p;
    for (char16_t c : path)
        if (c != u'(' && c != u')') p += c;
    const auto dot = p.rfind(u'.');
    return dot == std::u16string::npos ? p : p.substr(dot + 1);
}

// The object the path names: the target, or its RenderTransform for transform paths.
std::shared_ptr<DependencyObject> Resolve(const Timeline& t)
{
    // A target that is no UIElement is returned itself, even for a transform path. The lookup is
    // repeated for each Capture, Apply and Restore, so it finds the transform the element has at
    // that moment.
    auto target = t.Target();
    if (t.TargetProperty().find(u"RenderTransform") != std::u16string::npos)
        if (auto* e = dynamic_cast<UIElement*>(target.get())) return e->RenderTransform();
    return target;
}

// Both functions are empty when the object has no such property, so callers test them before the
// call.
struct DoubleProperty {
    std::function<double()> get;
    std::function<void(double)> set;
};

// The returned functions hold a plain pointer and don't keep the object alive.
DoubleProperty DoublePropertyOf(const std::shared_ptr<DependencyObject>& o, const std::u16string& name)
{
    auto* raw = o.get();
// Type and name must both match, which tells the Opacity of an element from that of a brush. A
// property without an entry in this list can't be animated as a double.
#define PLAT_UI_PROP(Type, Name)                                    \
    if (auto* x = dynamic_cast<Type*>(raw); x && name == u## #Name) \
        return {[x] { return x->Name(); }, [x](double v) { x->Name(v); }};
    PLAT_UI_PROP(UIElement, Opacity)
    PLAT_UI_PROP(TranslateTransform, X)
    PLAT_UI_PROP(TranslateTransform, Y)
    PLAT_UI_PROP(RotateTransform, Angle)
    PLAT_UI_PROP(ScaleTransform, ScaleX)
    PLAT_UI_PROP(ScaleTransform, ScaleY)
    PLAT_UI_PROP(CompositeTransform, ScaleX)
    PLAT_UI_PROP(CompositeTransform, ScaleY)
    PLAT_UI_PROP(CompositeTransform, Rotation)
    PLAT_UI_PROP(CompositeTransform, TranslateX)
    PLAT_UI_PROP(CompositeTransform, TranslateY)
    PLAT_UI_PROP(Brush, Opacity)
#undef PLAT_UI_PROP
    return {};
}

// The resolved object must itself be the brush; the property name at the end of the path is not
// looked at.
SolidColorBrush* ColorTarget(const Timeline& t)
{
    return dynamic_cast<SolidColorBrush*>(Resolve(t).get());
}

// The difference is taken as int, so it may be negative: from 200 to 100 at 0.25 gives 175.
std::uint8_t Mix(std::uint8_t a, std::uint8_t b, double p)
{
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * p));
}

double Eased(const std::shared_ptr<EasingFunctionBase>& easing, double p)
{
    return easing ? easing->Ease(p) : p;
}

}  // namespace

void DoubleAnimation::Capture()
{
    const auto prop = DoublePropertyOf(Resolve(*this), LastName(TargetProperty()));
    if (!prop.get) return;
    m_base = prop.get();
    m_start = m_from.value_or(m_base);
    // To wins over By, and with neither the animation runs to the base. From a base of 10, By 5
    // goes from 10 to 15, while From 0 alone goes from 0 to 10.
    m_end = m_to ? *m_to : m_by ? m_start + *m_by : m_base;
}

// Computes from the captured start, not from the current value, so skipped or uneven frames add no
// error.
void DoubleAnimation::Apply(double p)
{
    const auto prop = DoublePropertyOf(Resolve(*this), LastName(TargetProperty()));
    if (prop.set) prop.set(m_start + (m_end - m_start) * Eased(m_easing, p));
}

// Writes the value read before the animation began, not its From.
void DoubleAnimation::Restore()
{
    const auto prop = DoublePropertyOf(Resolve(*this), LastName(TargetProperty()));
    if (prop.set) prop.set(m_base);
}

void ColorAnimation::Capture()
{
    auto* brush = ColorTarget(*this);
    if (!brush) return;
    m_base = brush->Color();
    m_start = m_from.value_or(m_base);
    m_end = m_to.value_or(m_base);
}

void ColorAnimation::Apply(double p)
{
    auto* brush = ColorTarget(*this);
    if (!brush) return;
    const double e = Eased(m_easing, p);
    // Alpha is mixed like the colour channels, all four with the same eased progress.
    brush->Color(Color{Mix(m_start.A, m_end.A, e), Mix(m_start.R, m_end.R, e), Mix(m_start.G, m_end.G, e),
                       Mix(m_start.B, m_end.B, e)});
}

void ColorAnimation::Restore()
{
    if (auto* brush = ColorTarget(*this)) brush->Color(m_base);
}

// ---------------------------------------------------------------- storyboard

Storyboard::~Storyboard()
{
    if (m_token) FrameClock::Unsubscribe(m_token);
}

void Storyboard::SetTarget(const std::shared_ptr<Timeline>& timeline, const std::shared_ptr<DependencyObject>& target)
{
    timeline->m_target = target;
}

void Storyboard::SetTargetProperty(const std::shared_ptr<Timeline>& timeline, std::u16string path)
{
    timeline->m_targetProperty = std::move(path);
}

void Storyboard::Begin()
{
    // Beginning again while running must drop the old subscription, or two would tick the same
    // children.
    if (m_token) FrameClock::Unsubscribe(m_token);
    m_startNs = SteadyNowNs();
    m_state = ClockState::Active;
    m_done.assign(m_children.size(), false);
    for (auto& c : m_children) c->Capture();
    // While running the storyboard owns itself, so the caller may let go of it. It must already be
    // held by a shared_ptr, or shared_from_this throws; Tick's end and Stop release the reference.
    m_keepAlive = std::static_pointer_cast<Storyboard>(shared_from_this());
    m_token = FrameClock::Subscribe([this](std::int64_t now) { return Tick(now); });
    Tick(m_startNs);  // values from their first frame at once
}

bool Storyboard::Tick(std::int64_t now)
{
    if (m_state != ClockState::Active) return false;
    const TimeSpan elapsed = std::chrono::duration_cast<TimeSpan>(std::chrono::nanoseconds(now - m_startNs));
    // Stays true when there are no children, so an empty storyboard completes on its first tick,
    // within Begin.
    bool all = true;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        // An ended child is not applied again: its final or restored value stays untouched and its
        // Completed is raised once per run.
        if (m_done[i]) continue;
        const Sample s = m_children[i]->SampleAt(elapsed);
        // Applied before the end is handled, so the exact final value is written even if the last
        // frame comes late.
        if (s.started) m_children[i]->Apply(s.progress);
        if (s.ended) {
            m_done[i] = true;
            if (m_children[i]->FillBehavior() == ui::FillBehavior::Stop) m_children[i]->Restore();
            m_children[i]->RaiseCompleted();
        } else {
            all = false;
        }
    }
    if (!all) return true;
    // Completed may start another storyboard or drop this one: finish first.
    m_state = ClockState::Filling;
    m_token = 0;
    // The local reference keeps this object alive through the Completed handlers; it goes on
    // return, so no member may be used after that.
    auto self = std::move(m_keepAlive);
    RaiseCompleted();
    return false;
}

// Also works after the end, taking filled values back to their base. Completed is not raised, and
// a second call does nothing.
void Storyboard::Stop()
{
    if (m_state == ClockState::Stopped) return;
    if (m_token) FrameClock::Unsubscribe(m_token);
    m_token = 0;
    m_state = ClockState::Stopped;
    for (auto& c : m_children) c->Restore();
    m_keepAlive.reset();
}

void Storyboard::SkipToFill()
{
    if (m_state != ClockState::Active) return;
    // The end of the longest child; a forever child fills at its first cycle's end.
    TimeSpan end{};
    for (auto& c : m_children)
        end = std::max(end, c->EndTime() == TimeSpan::max() ? c->BeginTime() + c->Duration() : c->EndTime());
    // An ordinary tick at a later time: with children ending at 300 ms and 500 ms it runs as if
    // 500 ms had passed, so final values, restores and Completed take their usual path.
    Tick(m_startNs + std::chrono::duration_cast<std::chrono::nanoseconds>(end).count());
}

}  // namespace plat::ui
