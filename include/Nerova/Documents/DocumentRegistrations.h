// The load-time records of the document classes and the six font
// properties, built by the library's ordered load routine after the GUI's.
#pragma once

namespace Nerova {

class LoadTimeRegistry;

namespace Documents {

/// Builds, in order: the "Paragraph", "Run" and "TextElement" records, the
/// six font properties on "TextElement", then the "Inline" record.
void registerDocumentTypes(LoadTimeRegistry& registry);

} // namespace Documents
} // namespace Nerova
