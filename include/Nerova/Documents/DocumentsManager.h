// What document elements reach through their manager: the graphics manager
// whose glyph caches they measure with, and a converter from the build's
// text to UTF-32.
#pragma once

#include <Nerova/Base/RefObject.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Text/EncodingConverter.h>

namespace Nerova {

class GraphicsManager;

namespace Documents {

class DocumentsManager : public RefObject {
public:
    /// Holds a reference to the graphics manager (ArgumentException when
    /// null).
    explicit DocumentsManager(GraphicsManager* graphicsManager);
    ~DocumentsManager() override;

    GraphicsManager* getGraphicsManager() const { return m_graphicsManager.get(); }
    /// From the build's text (UTF-16, or the ANSI code page) to UTF-32.
    EncodingConverter& getUTF32Converter() { return m_utf32Converter; }

private:
    RefPtr<GraphicsManager> m_graphicsManager;
    EncodingConverter m_utf32Converter;
};

} // namespace Documents
} // namespace Nerova
