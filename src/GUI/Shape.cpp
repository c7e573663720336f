/*
 * Drops the shape's reference to its fill brush, if it has one, on destruction.
 */
#include <Nerova/GUI/Shape.h>

#include <Nerova/Graphics/Brush.h>

namespace Nerova {

Shape::Shape() = default;

Shape::~Shape()
{
    if (m_fillBrush) {
        m_fillBrush->release();
    }
}

} // namespace Nerova
