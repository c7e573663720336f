// What an element reaches through its manager: the services its own kind
// needs (a text block takes its documents manager from it).
#pragma once

namespace Nerova {

namespace Documents {
class DocumentsManager;
}

class IElementManager {
public:
    virtual ~IElementManager() = default;
    virtual Documents::DocumentsManager* getDocumentsManager() = 0;
};

} // namespace Nerova
