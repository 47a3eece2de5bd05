#pragma once
// Storyboard animations on the frame clock: DoubleAnimation and ColorAnimation
// with From/To/By, Duration, BeginTime, AutoReverse, RepeatBehavior and easing,
// on element Opacity, transform values and brush colours, named by property
// path as on the platform ("Opacity", "X", "Angle", "Color",
// "(UIElement.RenderTransform).(TranslateTransform.X)").
//
//   auto fade = make<DoubleAnimation>();
//   fade->From(1.0); fade->To(0.45); fade->Duration(180ms);
//   fade->AutoReverse(true); fade->RepeatBehavior(RepeatBehavior{2});
//   Storyboard::SetTarget(fade, element); Storyboard::SetTargetProperty(fade, u"Opacity");
//   auto sb = make<Storyboard>(); sb->Children().push_back(fade); sb->Begin();
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/TimeSpan.h"
#include "platform/ui/DependencyObject.h"
#include "platform/ui/Event.h"

namespace plat::ui {

enum class EasingMode { EaseOut, EaseIn, EaseInOut };

class EasingFunctionBase : public DependencyObject {
public:
    ui::EasingMode EasingMode() const { return m_mode; }
    void EasingMode(ui::EasingMode v) { m_mode = v; }
    // Progress (0..1) through the easing curve in its mode.
    double Ease(double t) const;

protected:
    // The curve in EaseIn form.
    virtual double EaseIn(double t) const = 0;

private:
    ui::EasingMode m_mode = ui::EasingMode::EaseOut;
};

class QuadraticEase : public EasingFunctionBase {
public:
    std::u16string_view TypeName() const override { return u"QuadraticEase"; }

protected:
    double EaseIn(double t) const override { return t * t; }
};

class CubicEase : public EasingFunctionBase {
public:
    std::u16string_view TypeName() const override { return u"CubicEase"; }

protected:
    double EaseIn(double t) const override { return t * t * t; }
};

class QuarticEase : public EasingFunctionBase {
public:
    std::u16string_view TypeName() const override { return u"QuarticEase"; }

protected:
    double EaseIn(double t) const override { return t * t * t * t; }
};

class SineEase : public EasingFunctionBase {
public:
    std::u16string_view TypeName() const override { return u"SineEase"; }

protected:
    double EaseIn(double t) const override;
};

class ExponentialEase : public EasingFunctionBase {
public:
    std::u16string_view TypeName() const override { return u"ExponentialEase"; }
    double Exponent() const { return m_exponent; }
    void Exponent(double v) { m_exponent = v; }

protected:
    double EaseIn(double t) const override;

private:
    double m_exponent = 2;
};

struct RepeatBehavior {
    double Count = 1;
    bool IsForever = false;
    static RepeatBehavior Forever() { return {1, true}; }
};

enum class FillBehavior { HoldEnd, Stop };
enum class ClockState { Active, Filling, Stopped };

class Timeline : public DependencyObject {
public:
    TimeSpan Duration() const { return m_duration; }
    void Duration(TimeSpan v) { m_duration = v; }
    TimeSpan BeginTime() const { return m_beginTime; }
    void BeginTime(TimeSpan v) { m_beginTime = v; }
    bool AutoReverse() const { return m_autoReverse; }
    void AutoReverse(bool v) { m_autoReverse = v; }
    ui::RepeatBehavior RepeatBehavior() const { return m_repeat; }
    void RepeatBehavior(ui::RepeatBehavior v) { m_repeat = v; }
    ui::FillBehavior FillBehavior() const { return m_fill; }
    void FillBehavior(ui::FillBehavior v) { m_fill = v; }

    using CompletedHandler = std::function<void(const std::shared_ptr<DependencyObject>&, const Object&)>;
    event_token Completed(CompletedHandler h) { return m_completed.Add(std::move(h)); }
    void Completed(event_token t) { m_completed.Remove(t); }

    // Where the timeline's own clock puts it at `elapsed` since the storyboard
    // began: progress 0..1 (before easing), and whether it has ended.
    struct Sample {
        double progress = 0;
        bool started = false;
        bool ended = false;
    };
    Sample SampleAt(TimeSpan elapsed) const;
    // When the timeline ends, from the storyboard's start (max for forever).
    TimeSpan EndTime() const;

    // Animation steps, called by the storyboard.
    virtual void Capture() {}
    virtual void Apply(double progress) {}
    virtual void Restore() {}
    void RaiseCompleted() { m_completed.Raise(shared_from_this(), Object{}); }

    // Set through Storyboard::SetTarget / SetTargetProperty.
    std::shared_ptr<DependencyObject> Target() const { return m_target.lock(); }
    const std::u16string& TargetProperty() const { return m_targetProperty; }

protected:
    friend class Storyboard;
    std::weak_ptr<DependencyObject> m_target;
    std::u16string m_targetProperty;
    TimeSpan m_duration = std::chrono::seconds(1);
    TimeSpan m_beginTime{};
    bool m_autoReverse = false;
    ui::RepeatBehavior m_repeat{};
    ui::FillBehavior m_fill = ui::FillBehavior::HoldEnd;
    Event<const std::shared_ptr<DependencyObject>&, const Object&> m_completed;
};

class DoubleAnimation : public Timeline {
public:
    std::u16string_view TypeName() const override { return u"DoubleAnimation"; }
    std::optional<double> From() const { return m_from; }
    void From(std::optional<double> v) { m_from = v; }
    std::optional<double> To() const { return m_to; }
    void To(std::optional<double> v) { m_to = v; }
    std::optional<double> By() const { return m_by; }
    void By(std::optional<double> v) { m_by = v; }
    std::shared_ptr<EasingFunctionBase> EasingFunction() const { return m_easing; }
    void EasingFunction(std::shared_ptr<EasingFunctionBase> v) { m_easing = std::move(v); }
    bool EnableDependentAnimation() const { return m_dependent; }
    void EnableDependentAnimation(bool v) { m_dependent = v; }

    void Capture() override;
    void Apply(double progress) override;
    void Restore() override;

private:
    std::optional<double> m_from, m_to, m_by;
    std::shared_ptr<EasingFunctionBase> m_easing;
    bool m_dependent = false;
    double m_base = 0, m_start = 0, m_end = 0;
};

class ColorAnimation : public Timeline {
public:
    std::u16string_view TypeName() const override { return u"ColorAnimation"; }
    std::optional<Color> From() const { return m_from; }
    void From(std::optional<Color> v) { m_from = v; }
    std::optional<Color> To() const { return m_to; }
    void To(std::optional<Color> v) { m_to = v; }
    std::shared_ptr<EasingFunctionBase> EasingFunction() const { return m_easing; }
    void EasingFunction(std::shared_ptr<EasingFunctionBase> v) { m_easing = std::move(v); }
    bool EnableDependentAnimation() const { return m_dependent; }
    void EnableDependentAnimation(bool v) { m_dependent = v; }

    void Capture() override;
    void Apply(double progress) override;
    void Restore() override;

private:
    std::optional<Color> m_from, m_to;
    std::shared_ptr<EasingFunctionBase> m_easing;
    bool m_dependent = false;
    Color m_base{}, m_start{}, m_end{};
};

class Storyboard : public Timeline {
public:
    ~Storyboard() override;
    std::u16string_view TypeName() const override { return u"Storyboard"; }
    std::vector<std::shared_ptr<Timeline>>& Children() { return m_children; }

    static void SetTarget(const std::shared_ptr<Timeline>& timeline, const std::shared_ptr<DependencyObject>& target);
    static void SetTargetProperty(const std::shared_ptr<Timeline>& timeline, std::u16string path);

    // Starts from the beginning (a running storyboard restarts). The animated
    // values hold their end once it completes; Completed is raised then.
    void Begin();
    // Ends at once and puts the animated values back as they were before Begin.
    void Stop();
    // Jumps to the end values and completes.
    void SkipToFill();
    ClockState GetCurrentState() const { return m_state; }

private:
    bool Tick(std::int64_t nowNs);
    std::vector<std::shared_ptr<Timeline>> m_children;
    std::int64_t m_startNs = 0;
    int m_token = 0;
    ClockState m_state = ClockState::Stopped;
    std::vector<bool> m_done;
    std::shared_ptr<Storyboard> m_keepAlive;  // a running storyboard lives until it ends
};

}  // namespace plat::ui
