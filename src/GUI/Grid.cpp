/*
 * Tearing down a grid calls release() once on its column and row definitions, skipping either that
 * is null.
 */
#include <Nerova/GUI/Grid.h>

#include <Nerova/GUI/ColumnDefinition.h>
#include <Nerova/GUI/RowDefinition.h>

namespace Nerova {

Grid::Grid() = default;

Grid::~Grid()
{
    if (m_columnDefinitions) {
        m_columnDefinitions->release();
    }
    if (m_rowDefinitions) {
        m_rowDefinitions->release();
    }
}

} // namespace Nerova
