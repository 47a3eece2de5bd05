/*
 * Lays out children in a table of tracks, in two steps. Measuring rebuilds the tracks from the
 * definitions, settles columns before rows because a child's height can depend on its width, and
 * returns the size the content wants. Arranging keeps the Auto and pixel sizes that measuring left
 * in m_tracks, shares the final space among the star tracks again, publishes the sizes to the
 * definitions and places the children. An axis of 0 means columns and 1 means rows.
 */
#include "platform/ui/Grid.h"

#include <algorithm>
#include <cmath>

namespace plat::ui {

void DefinitionBase::Changed()
{
    // A definition outside a collection has no owner, so changing it invalidates nothing.
    if (m_owner) m_owner->InvalidateMeasure();
}

template <class T>
void DefinitionCollection<T>::InsertAt(std::size_t i, std::shared_ptr<T> d)
{
    // An index equal to the size appends; a larger one throws before the definition or the list is
    // touched.
    if (i > m_items.size()) throw std::out_of_range("definition index out of range");
    d->m_owner = &m_owner;
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(i), std::move(d));
    m_owner.InvalidateMeasure();
}

template <class T>
void DefinitionCollection<T>::RemoveAt(std::size_t i)
{
    // at() throws on a bad index before anything changes. The owner is cleared because a caller
    // may still hold the definition, and its later changes must not reach this grid.
    m_items.at(i)->m_owner = nullptr;
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
    m_owner.InvalidateMeasure();
}

template <class T>
void DefinitionCollection<T>::Clear()
{
    for (auto& d : m_items) d->m_owner = nullptr;
    m_items.clear();
    m_owner.InvalidateMeasure();
}

// The member templates are defined here and not in the header, so a collection of another type
// needs its own line to link.
template class DefinitionCollection<RowDefinition>;
template class DefinitionCollection<ColumnDefinition>;

Grid::Grid() : m_rows(*this), m_columns(*this)
{}

namespace {
double Along(Size s, int axis)
{
    return axis == 0 ? s.Width : s.Height;
}
}  // namespace

void Grid::BuildTracks(int axis, bool unbounded)
{
    auto& tracks = m_tracks[axis];
    tracks.clear();
    auto add = [&](const DefinitionBase& d) {
        Track t;
        t.length = d.Length();
        t.min = d.MinLength();
        // A maximum below the minimum is raised to it, since std::clamp needs an ordered range:
        // min 200 with max 100 gives 200 for both.
        t.max = std::max(d.MinLength(), d.MaxLength());
        t.starAsAuto = unbounded;
        tracks.push_back(t);
    };
    if (axis == 0)
        for (auto& d : m_columns) add(*d);
    else
        for (auto& d : m_rows) add(*d);
    // Without definitions the axis still gets one track, so index 0 exists and BuildCells can
    // subtract one from the count.
    if (tracks.empty()) {
        Track t;
        t.starAsAuto = unbounded;
        tracks.push_back(t);
    }
    for (auto& t : tracks) {
        // Pixel sizes are settled here; other tracks start at their minimum and grow from content
        // or star shares.
        if (t.length.GridUnitType == GridUnitType::Pixel) t.size = std::clamp(t.length.Value, t.min, t.max);
        else t.size = t.min;
        t.contentMin = 0;
    }
}

// Both axes must have their tracks first. Positions and spans are cut to the grid: with 3 columns,
// Column 5 becomes 2, and Column 1 with a span of 4 gets a span of 2.
std::vector<Grid::Cell> Grid::BuildCells() const
{
    std::vector<Cell> cells;
    const int cols = static_cast<int>(m_tracks[0].size()), rows = static_cast<int>(m_tracks[1].size());
    for (auto& child : Children()) {
        if (child->Visibility() == Visibility::Collapsed) continue;
        const auto& a = child->Attached();
        Cell c{child.get(), {std::min(a.Column, cols - 1), std::min(a.Row, rows - 1)}, {1, 1}};
        c.span[0] = std::clamp(a.ColumnSpan, 1, cols - c.start[0]);
        c.span[1] = std::clamp(a.RowSpan, 1, rows - c.start[1]);
        cells.push_back(c);
    }
    return cells;
}

// The gaps inside the span count too: three tracks of 50 with spacing 10 give 170.
double Grid::SpanSize(int axis, const Cell& c) const
{
    const double spacing = axis == 0 ? m_columnSpacing : m_rowSpacing;
    double s = spacing * (c.span[axis] - 1);
    for (int i = 0; i < c.span[axis]; ++i) s += m_tracks[axis][c.start[axis] + i].size;
    return s;
}

// After BuildTracks with an unbounded axis this is false for every cell, as star tracks then count
// as Auto; such children are handled in the content passes.
bool Grid::SpansStar(int axis, const Cell& c) const
{
    for (int i = 0; i < c.span[axis]; ++i)
        if (m_tracks[axis][c.start[axis] + i].IsStar()) return true;
    return false;
}

void Grid::GrowAutoTracks(int axis, const Cell& c, double wanted)
{
    auto& tracks = m_tracks[axis];
    if (c.span[axis] == 1) {
        Track& t = tracks[c.start[axis]];
        // Recorded whatever the track's unit, because the desired size of a star track is taken
        // from it.
        t.contentMin = std::max(t.contentMin, wanted);
        if (t.IsAuto()) t.size = std::clamp(std::max(t.size, wanted), t.min, t.max);
        return;
    }
    // A spanning child grows only the Auto tracks it spans, by equal parts of what is missing.
    const double missing = wanted - SpanSize(axis, c);
    // Two Auto tracks of 20 and 30 with spacing 10 cover 60; a child wanting 100 misses 40, so
    // they become 40 and 50.
    if (missing <= 0) return;
    int autos = 0;
    for (int i = 0; i < c.span[axis]; ++i) autos += tracks[c.start[axis] + i].IsAuto() ? 1 : 0;
    if (autos == 0) return;
    for (int i = 0; i < c.span[axis]; ++i) {
        Track& t = tracks[c.start[axis] + i];
        if (t.IsAuto()) t.size = std::clamp(t.size + missing / autos, t.min, t.max);
    }
}

// With 300 available, weights 1 and 2 and a minimum of 150 on the first, its share of 100 is too
// small: it is fixed at 150, and the second gets the remaining 150. Negative space counts as 0,
// which leaves tracks at their minimum.
void Grid::ResolveStars(std::vector<Track>& tracks, double available)
{
    // Repeatedly share the space by weight, fixing tracks that hit their min or max.
    std::vector<Track*> open;
    for (auto& t : tracks)
        if (t.IsStar()) open.push_back(&t);
    double space = std::max(0.0, available);
    while (!open.empty()) {
        double weight = 0;
        for (auto* t : open) weight += std::max(0.0, t->length.Value);
        bool fixedOne = false;
        for (auto it = open.begin(); it != open.end();) {
            Track* t = *it;
            const double share = weight > 0 ? space * std::max(0.0, t->length.Value) / weight : 0;
            if (share < t->min || share > t->max) {
                t->size = std::clamp(share, t->min, t->max);
                space = std::max(0.0, space - t->size);
                it = open.erase(it);
                fixedOne = true;
                // Fixing a track changes both the space and the total weight, so the shares must
                // be worked out afresh. Each round removes one track or finishes, so the loop
                // ends.
                break;
            }
            ++it;
        }
        if (fixedOne) continue;
        for (auto* t : open) t->size = weight > 0 ? space * std::max(0.0, t->length.Value) / weight : 0;
        break;
    }
}

Size Grid::MeasureOverride(Size available)
{
    const Size inner = Deflate(available, Chrome());
    BuildTracks(0, !std::isfinite(inner.Width));
    BuildTracks(1, !std::isfinite(inner.Height));
    const double spacing[2] = {m_columnSpacing, m_rowSpacing};
    // Space that star tracks cannot have: the gaps plus the current size of the other tracks. It
    // must be read after the content pass of its axis, when the Auto tracks have grown.
    auto fixedSum = [&](int axis) {
        double s = spacing[axis] * (static_cast<double>(m_tracks[axis].size()) - 1);
        for (auto& t : m_tracks[axis])
            if (!t.IsStar()) s += t.size;
        return s;
    };
    // Only a span made wholly of Pixel tracks has a known size before content is measured;
    // otherwise the child is offered Infinity and reports what it needs.
    auto allPixel = [&](int axis, const Cell& c) {
        for (int i = 0; i < c.span[axis]; ++i)
            if (m_tracks[axis][c.start[axis] + i].length.GridUnitType != GridUnitType::Pixel) return false;
        return true;
    };
    std::vector<Cell> cells = BuildCells();
    // Single spans first, so that spanning children only add what is missing.
    std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
        return std::max(a.span[0], a.span[1]) < std::max(b.span[0], b.span[1]);
    });

    // Pass 1: column widths from children outside star columns.
    for (auto& c : cells) {
        if (SpansStar(0, c)) continue;
        const double w = allPixel(0, c) ? SpanSize(0, c) : Infinity;
        const double h = allPixel(1, c) ? SpanSize(1, c) : Infinity;
        c.child->Measure({w, h});
        GrowAutoTracks(0, c, c.child->DesiredSize().Width);
    }
    // Pass 2: star columns share what is left.
    ResolveStars(m_tracks[0], inner.Width - fixedSum(0));

    // Pass 3: row heights from children outside star rows, now at their final widths.
    for (auto& c : cells) {
        if (SpansStar(1, c)) continue;
        const double h = allPixel(1, c) ? SpanSize(1, c) : Infinity;
        c.child->Measure({SpanSize(0, c), h});
        GrowAutoTracks(1, c, c.child->DesiredSize().Height);
        // Pass 1 left out children in star columns, so their wanted width is recorded here for the
        // desired size.
        if (SpansStar(0, c)) GrowAutoTracks(0, c, c.child->DesiredSize().Width);
    }
    // Pass 4: star rows share what is left; their children are measured in them.
    ResolveStars(m_tracks[1], inner.Height - fixedSum(1));
    // These children wait until the star rows have a height; some were already measured in pass 1
    // for their width, and this measure replaces that one.
    for (auto& c : cells) {
        if (!SpansStar(1, c)) continue;
        c.child->Measure({SpanSize(0, c), SpanSize(1, c)});
        GrowAutoTracks(1, c, c.child->DesiredSize().Height);
        GrowAutoTracks(0, c, c.child->DesiredSize().Width);
    }

    // The wanted size: pixel and Auto tracks as sized, star tracks what their content needs.
    Size desired{};
    for (int axis = 0; axis < 2; ++axis) {
        double s = spacing[axis] * (static_cast<double>(m_tracks[axis].size()) - 1);
        // A star track reports its content, not its share: one star column in 300 whose child
        // wants 80 asks for 80.
        for (auto& t : m_tracks[axis]) s += t.IsStar() ? std::clamp(t.contentMin, t.min, t.max) : t.size;
        (axis == 0 ? desired.Width : desired.Height) = std::max(0.0, s);
    }
    return Inflate(desired, Chrome());
}

Size Grid::ArrangeOverride(Size finalSize)
{
    const Thickness chrome = Chrome();
    const Size inner = Deflate(finalSize, chrome);
    const double spacing[2] = {m_columnSpacing, m_rowSpacing};
    for (int axis = 0; axis < 2; ++axis) {
        auto& tracks = m_tracks[axis];
        // Tracks are empty only if no measure has run, since BuildTracks leaves at least one.
        if (tracks.empty()) BuildTracks(axis, false);
        double fixed = spacing[axis] * (static_cast<double>(tracks.size()) - 1);
        for (auto& t : tracks) {
            // The final size is known now, so star tracks that were sized to content in an
            // unbounded measure share the space like others.
            t.starAsAuto = false;
            if (!t.IsStar()) fixed += t.size;
        }
        ResolveStars(tracks, Along(inner, axis) - fixed);
    }
    auto publish = [](auto& defs, const std::vector<Track>& tracks) {
        std::size_t i = 0;
        // A definition without a matching track gets 0.
        for (auto& d : defs) d->m_actual = i < tracks.size() ? tracks[i++].size : 0;
    };
    publish(m_columns, m_tracks[0]);
    publish(m_rows, m_tracks[1]);

    for (const Cell& c : BuildCells()) {
        double pos[2];
        for (int axis = 0; axis < 2; ++axis) {
            pos[axis] = 0;
            // With columns of 50 and 70 and spacing 10, column 2 starts at 140.
            for (int i = 0; i < c.start[axis]; ++i) pos[axis] += m_tracks[axis][i].size + spacing[axis];
        }
        c.child->Arrange({chrome.Left + pos[0], chrome.Top + pos[1], SpanSize(0, c), SpanSize(1, c)});
    }
    return finalSize;
}

}  // namespace plat::ui
