/*
 * Declares the grid, its row and column definitions and the collections that hold them. A
 * definition points back to its grid while it is in a collection, so that setting a length or
 * limit asks the grid for a new measure; arranging writes the resulting size back into the
 * definition. Placement is stored on the child elements, not in the grid, and is turned into cells
 * during layout.
 */
#pragma once
// Grid: rows and columns of Auto, pixel and star lengths, with spans and
// spacing. Star tracks share what Auto and pixel tracks leave; with an
// unbounded size in an axis, its star tracks size to their content like Auto.
#include <memory>
#include <vector>

#include "platform/ui/Panel.h"

namespace plat::ui {

class Grid;

// Common part of rows and columns: the requested length, its limits and the resulting size.
// Setters are protected, so that each derived class offers them under its own names.
class DefinitionBase : public DependencyObject {
public:
    GridLength Length() const { return m_length; }
    double MinLength() const { return m_min; }
    double MaxLength() const { return m_max; }
    double ActualLength() const { return m_actual; }

protected:
    void SetLength(GridLength v)
    {
        m_length = v;
        Changed();
    }
    void SetMin(double v)
    {
        m_min = v;
        Changed();
    }
    void SetMax(double v)
    {
        m_max = v;
        Changed();
    }
    void Changed();

private:
    // Grid writes m_actual when arranging, and the collection keeps m_owner in step with
    // membership.
    friend class Grid;
    template <class T>
    friend class DefinitionCollection;
    GridLength m_length{};
    // The actual size is 0 until the first arrange and afterwards holds the result of the latest
    // one, so it lags behind a new length until layout runs.
    double m_min = 0, m_max = FrameworkElement::Infinity, m_actual = 0;
    // Not owning; null while the definition is in no collection.
    Grid* m_owner = nullptr;
};

class RowDefinition : public DefinitionBase {
public:
    std::u16string_view TypeName() const override { return u"RowDefinition"; }
    GridLength Height() const { return Length(); }
    void Height(GridLength v) { SetLength(v); }
    double MinHeight() const { return MinLength(); }
    void MinHeight(double v) { SetMin(v); }
    double MaxHeight() const { return MaxLength(); }
    void MaxHeight(double v) { SetMax(v); }
    double ActualHeight() const { return ActualLength(); }
};

class ColumnDefinition : public DefinitionBase {
public:
    std::u16string_view TypeName() const override { return u"ColumnDefinition"; }
    GridLength Width() const { return Length(); }
    void Width(GridLength v) { SetLength(v); }
    double MinWidth() const { return MinLength(); }
    void MinWidth(double v) { SetMin(v); }
    double MaxWidth() const { return MaxLength(); }
    void MaxWidth(double v) { SetMax(v); }
    double ActualWidth() const { return ActualLength(); }
};

// Keeps the definitions of one axis in track order. Each change of membership also sets or clears
// the back pointer and invalidates the grid's measure, so m_items must not be changed by another
// path.
template <class T>
class DefinitionCollection {
public:
    explicit DefinitionCollection(Grid& owner) : m_owner(owner) {}
    void Append(std::shared_ptr<T> d) { InsertAt(m_items.size(), std::move(d)); }
    void InsertAt(std::size_t i, std::shared_ptr<T> d);
    void RemoveAt(std::size_t i);
    void Clear();
    std::size_t Size() const { return m_items.size(); }
    // An index out of range throws, unlike plain vector indexing.
    std::shared_ptr<T> GetAt(std::size_t i) const { return m_items.at(i); }
    // Iteration is const over the list, but the definitions it yields can still be modified.
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    Grid& m_owner;
    std::vector<std::shared_ptr<T>> m_items;
};

class Grid : public Panel {
public:
    Grid();
    std::u16string_view TypeName() const override { return u"Grid"; }

    DefinitionCollection<RowDefinition>& RowDefinitions() { return m_rows; }
    DefinitionCollection<ColumnDefinition>& ColumnDefinitions() { return m_columns; }
    double RowSpacing() const { return m_rowSpacing; }
    void RowSpacing(double v)
    {
        m_rowSpacing = v;
        InvalidateMeasure();
    }
    double ColumnSpacing() const { return m_columnSpacing; }
    void ColumnSpacing(double v)
    {
        m_columnSpacing = v;
        InvalidateMeasure();
    }

    // Negative positions become 0 here. The upper limit is applied only at layout, so an element
    // may be given its row before the rows exist, and GetRow still returns the value that was set.
    static void SetRow(const std::shared_ptr<UIElement>& e, int v) { e->MutableAttached().Row = std::max(0, v); }
    static int GetRow(const std::shared_ptr<UIElement>& e) { return e->Attached().Row; }
    static void SetColumn(const std::shared_ptr<UIElement>& e, int v) { e->MutableAttached().Column = std::max(0, v); }
    static int GetColumn(const std::shared_ptr<UIElement>& e) { return e->Attached().Column; }
    // A span covers at least one track; the part beyond the last track is cut when cells are
    // built.
    static void SetRowSpan(const std::shared_ptr<UIElement>& e, int v)
    {
        e->MutableAttached().RowSpan = std::max(1, v);
    }
    static int GetRowSpan(const std::shared_ptr<UIElement>& e) { return e->Attached().RowSpan; }
    static void SetColumnSpan(const std::shared_ptr<UIElement>& e, int v)
    {
        e->MutableAttached().ColumnSpan = std::max(1, v);
    }
    static int GetColumnSpan(const std::shared_ptr<UIElement>& e) { return e->Attached().ColumnSpan; }

protected:
    Size MeasureOverride(Size available) override;
    Size ArrangeOverride(Size finalSize) override;

private:
    // Working state of one row or column. It is rebuilt by every measure and kept for the arrange
    // that follows, which relies on the sizes in it.
    struct Track {
        GridLength length;
        double min = 0, max = Infinity;
        double size = 0;  // resolved size
        // Raised only by children that span this single track; wider spans do not add to it.
        double contentMin = 0;  // what its content needs
        // Set when the axis is unbounded: there is no space to share, so IsStar turns false and
        // IsAuto true for a star length. Arranging clears it.
        bool starAsAuto = false;
        bool IsStar() const { return length.GridUnitType == GridUnitType::Star && !starAsAuto; }
        bool IsAuto() const
        {
            return length.GridUnitType == GridUnitType::Auto ||
                   (length.GridUnitType == GridUnitType::Star && starAsAuto);
        }
    };
    // A child's place, already cut to the existing tracks; index 0 is the column side and 1 the
    // row side. The child pointer is borrowed, so cells are built afresh for each layout step and
    // not stored.
    struct Cell {
        UIElement* child;
        int start[2];
        int span[2];
    };
    void BuildTracks(int axis, bool unbounded);
    std::vector<Cell> BuildCells() const;
    // Sets the size of the star tracks only; the caller first subtracts the gaps and the other
    // tracks from the available space.
    static void ResolveStars(std::vector<Track>& tracks, double available);
    double SpanSize(int axis, const Cell& c) const;
    bool SpansStar(int axis, const Cell& c) const;
    void GrowAutoTracks(int axis, const Cell& c, double wanted);

    DefinitionCollection<RowDefinition> m_rows;
    DefinitionCollection<ColumnDefinition> m_columns;
    double m_rowSpacing = 0, m_columnSpacing = 0;
    std::vector<Track> m_tracks[2];  // [0] columns, [1] rows
};

}  // namespace plat::ui
